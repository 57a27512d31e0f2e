#include <iostream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "tools/classifiers/PageRenderer.h"

int main(int argc, char** argv) {
    // Painting text needs a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunPageRenderer(args, std::cout, std::cerr);
}
