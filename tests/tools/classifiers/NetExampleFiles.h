#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/Box.h"

// The files the net checker reads and writes, made and read back in tests: examples.bin written byte by byte
// from the example format's own record table (not through the reader under test), float files, and a
// temporary folder per test.
namespace net_example_files {

namespace fs = std::filesystem;

// One record of examples.bin. The picture is a pattern of its own for each `pattern`.
struct SRecord {
    int net = 0;
    int classId = 0;
    int split = 1; // held out
    uint8_t pattern = 0;
    int source = 0;
    int origin = 0;
    uint32_t page = 0;
    TBox box{};
};

inline std::array<uint8_t, 841> Picture(uint8_t pattern) {
    std::array<uint8_t, 841> picture{};
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t((i * 7 + size_t(pattern) * 31) % 256);
    return picture;
}

inline void PutLE(std::string& bytes, size_t offset, uint32_t value, int size) {
    for (int b = 0; b < size; ++b)
        bytes[offset + size_t(b)] = char((value >> (8 * b)) & 0xFF);
}

// The record's 872 bytes: net, source, split, origin, int16 class, 2 zero bytes, uint32 page, int32 x 4 box,
// 841 picture bytes, 3 zero bytes.
inline std::string RecordBytes(const SRecord& record) {
    std::string bytes(872, '\0');
    bytes[0] = char(record.net);
    bytes[1] = char(record.source);
    bytes[2] = char(record.split);
    bytes[3] = char(record.origin);
    PutLE(bytes, 4, uint32_t(uint16_t(int16_t(record.classId))), 2);
    PutLE(bytes, 8, record.page, 4);
    PutLE(bytes, 12, uint32_t(record.box.x), 4);
    PutLE(bytes, 16, uint32_t(record.box.y), 4);
    PutLE(bytes, 20, uint32_t(record.box.width), 4);
    PutLE(bytes, 24, uint32_t(record.box.height), 4);
    const std::array<uint8_t, 841> picture = Picture(record.pattern);
    std::memcpy(bytes.data() + 28, picture.data(), picture.size());
    return bytes;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// examples.bin of the records ("QNEX", the count, the records) and pages.txt of `pages` pages.
inline void WriteExamples(const fs::path& folder, const std::vector<SRecord>& records, int pages = 1) {
    fs::create_directories(folder);
    std::string bytes = "QNEX    ";
    PutLE(bytes, 4, uint32_t(records.size()), 4);
    for (const SRecord& record : records)
        bytes += RecordBytes(record);
    WriteFile(folder / "examples.bin", bytes);
    std::string lines;
    for (int p = 0; p < pages; ++p)
        lines += "page-" + std::to_string(p) + "\t/pages/page-" + std::to_string(p) + ".clean.tif\n";
    WriteFile(folder / "pages.txt", lines);
}

inline void WriteFloats(const fs::path& path, std::span<const float> values) {
    WriteFile(path, std::string(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
}

inline std::vector<float> ReadFloats(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// A test with a fresh temporary folder of its own, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        m_folder =
            fs::temp_directory_path() / ("quillora-netcheck-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    const fs::path& Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

} // namespace net_example_files
