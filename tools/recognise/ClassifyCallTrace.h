#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/RecogJob.h"

// The classify operations of one recognition run, collected page by page from its workers, for
// `quillora-recognise --trace-classifiers FILE`. The file holds one call a line, tab-separated:
//   <page image path> <net name literal> <x> <y> <width> <height> <class id> <margin>
// with the box in the page file's pixels as the recogniser asked it and the net's answer (class 0 and margin
// 0 from a net without a table). The pages come in the order of the paths given and, within a file, by page
// number; a page after the first of its file is written as <path>#<page>. Calls come in the order made.
class CClassifyCallTrace final : public IClassifyCallSink {
public:
    void AddPage(const std::string& path, int page, double turnDegrees, int32_t width, int32_t height,
                 std::vector<sagacor::ClassifyCall> calls) override;

    // Writes the calls of every page to `file` (a temporary file renamed over it). The boxes of a page the
    // run turned for its skew lie on the turned image, which no reader of the page file sees: each is moved
    // back onto the page as read, its centre where the turn took it from and its size kept, and one line in
    // `notes` says so. A page whose path holds a tab or a line break is left out, with a line in `notes`.
    // False with a one-line `error` when the file cannot be written.
    bool Write(const std::filesystem::path& file, const std::vector<std::string>& pathOrder,
               std::vector<std::string>& notes, std::string& error) const;

private:
    struct SPage {
        std::string path;
        int page = 0;
        double turnDegrees = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<sagacor::ClassifyCall> calls;
    };
    mutable std::mutex m_mutex;
    std::vector<SPage> m_pages;
};
