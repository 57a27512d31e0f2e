#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/classifiers/ExampleBoxes.h"

// The linear classifiers' example file, features.bin (ExampleFormat.md): an 8-byte header, "QLEX" and the
// record count, then records of 1488 bytes.
struct SFeatureRecord {
    int classifier = 0; // ELinearClassifier
    int source = 0;
    int split = 0; // 0 train, 1 held-out
    char label = '0';
    uint32_t page = 0;
    std::array<int32_t, 4> box{}; // x, y, width, height
    std::array<double, kGlyphFeatureCount> features{};
};

constexpr size_t kFeatureRecordBytes = 1488;
constexpr int kFeatureHeldOutSplit = 1;

// Reads the whole file. False, with a one-line reason naming the file, when it cannot be read, has another
// header, or its length is not that of its record count.
bool ReadFeatureFile(const std::filesystem::path& path, std::vector<SFeatureRecord>& records,
                     std::string& error);
