#pragma once

// The image readers take a path: each input is written to one scratch file of this process first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// The scratch file of this process, in the temporary folder; removed at exit.
inline const std::filesystem::path& FuzzScratchPath() {
    static const std::filesystem::path path = [] {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error)
            folder = "/tmp";
        return folder / ("quillora-fuzz-" + std::to_string(::getpid()) + ".bin");
    }();
    static const struct SRemover {
        ~SRemover() {
            std::error_code error;
            std::filesystem::remove(FuzzScratchPath(), error);
        }
    } remover;
    return path;
}

// Writes the input to the scratch file; false when it cannot be written.
inline bool WriteFuzzScratch(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(FuzzScratchPath().c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}
