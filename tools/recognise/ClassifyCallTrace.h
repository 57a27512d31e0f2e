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
// with the box in page-image pixels as the recogniser asked it and the net's answer (class 0 and margin 0
// from a net without a table). The pages come in the order of the paths given and, within a file, by page
// number; a page after the first of its file is written as <path>#<page>. Calls come in the order made.
class CClassifyCallTrace final : public IClassifyCallSink {
public:
    void AddPage(const std::string& path, int page, double turnDegrees,
                 std::vector<sagacor::ClassifyCall> calls) override;

    // Writes the calls of every page to `file` (a temporary file renamed over it). A page the run turned
    // before recognising it is left out, since its boxes lie on the turned image that no reader of the page
    // file sees; one line each in `leftOut` says which and why. False with a one-line `error` when the file
    // cannot be written.
    bool Write(const std::filesystem::path& file, const std::vector<std::string>& pathOrder,
               std::vector<std::string>& leftOut, std::string& error) const;

private:
    struct SPage {
        std::string path;
        int page = 0;
        double turnDegrees = 0;
        std::vector<sagacor::ClassifyCall> calls;
    };
    mutable std::mutex m_mutex;
    std::vector<SPage> m_pages;
};
