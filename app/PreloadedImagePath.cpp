/*
 * Holds one process-wide path string, created empty on first use.
 */
#include "app/PreloadedImagePath.h"

std::string& PreloadedImagePath() {
    static std::string path;
    return path;
}
