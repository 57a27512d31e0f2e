#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/Box.h"

// Reads the net examples the cutter wrote (examples.bin and pages.txt of one folder, laid out as
// tools/classifiers/ExampleFormat.md describes) record by record, so that a file of any length is never held
// whole. Opening checks the header against the file's length and reads the page list; every record read is
// checked against the nets, the sources, the splits, the page list and its net's classes.

// Bytes of the header and of one record of examples.bin.
constexpr size_t kExampleHeaderBytes = 8;
constexpr size_t kExampleRecordBytes = 872;
// Bytes of one example's picture: 29 x 29 grey values, rows top first.
constexpr size_t kExamplePictureBytes = 841;

// Where an example was cut from (ExampleFormat.md's source byte).
constexpr int kExampleSourceCount = 6;
// The split byte: 0 training, 1 held out.
constexpr int kTrainingSplit = 0;
constexpr int kHeldOutSplit = 1;

// One record of examples.bin.
struct SNetExample {
    int net = 0;    // the net's index in the classifier library's member order
    int source = 0; // 0 .. kExampleSourceCount - 1
    int split = 0;
    int origin = 0;  // 0 cut by the truth's geometry, 1 a caller's recorded box
    int classId = 0; // a class of the net, or -1 for other ink that every output should reject
    uint32_t page = 0;
    TBox box;
    std::array<uint8_t, kExamplePictureBytes> picture{};
};

class CExampleFileReader {
public:
    // Opens folder/examples.bin and reads folder/pages.txt. Null with a one-line `error` naming the file when
    // either cannot be read, the header is not "QNEX", the file's length is not the header's record count
    // times the record size, or a page line has no tab.
    static std::unique_ptr<CExampleFileReader> Open(const std::filesystem::path& folder, std::string& error);

    uint32_t GetCount() const { return m_count; }
    // The page ids of pages.txt, by line.
    const std::vector<std::string>& GetPageIds() const { return m_pageIds; }

    // Reads record `index` (0 .. GetCount() - 1). False with a one-line `error` naming the record when it
    // cannot be read or a field is out of range: a net, source, split or origin the format does not know, a
    // page beyond pages.txt, or a class that is neither -1 nor one of the net's classes.
    bool Read(uint32_t index, SNetExample& example, std::string& error);

private:
    CExampleFileReader() = default;

    std::filesystem::path m_path;
    std::ifstream m_file;
    uint32_t m_count = 0;
    // The record the file stands at.
    uint64_t m_next = 0;
    std::vector<std::string> m_pageIds;
    // The name and class ids of every net, by net index, for checking the records' classes.
    std::vector<std::string> m_netNames;
    std::vector<std::vector<int>> m_netClasses;
};
