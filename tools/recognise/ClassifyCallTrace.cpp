/*
 * Collects the classify calls of a run's pages under a mutex and writes them as one tab-separated
 * text. AddPage appends pages in whatever order the workers finish; Write sorts pointers to them,
 * builds the whole text in memory and then saves it in one call. Write holds the same lock
 * throughout, so the pointers into m_pages cannot be moved by a page added meanwhile.
 */
#include "tools/recognise/ClassifyCallTrace.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/SafeSave.h"

void CClassifyCallTrace::AddPage(const std::string& path, int page, double turnDegrees,
                                 std::vector<sagacor::ClassifyCall> calls) {
    std::lock_guard lock(m_mutex);
    m_pages.push_back(SPage{path, page, turnDegrees, std::move(calls)});
}

namespace {

void AppendNumber(std::string& text, auto value) {
    // to_chars ignores the locale and gives a floating-point value the shortest digits that read
    // back as the same value.
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, error == std::errc() ? end : digits);
}

} // namespace

bool CClassifyCallTrace::Write(const std::filesystem::path& file, const std::vector<std::string>& pathOrder,
                               std::vector<std::string>& leftOut, std::string& error) const {
    std::lock_guard lock(m_mutex);
    // Pages by the position of their file among the paths given, then by page number: the same file for
    // the same pages whatever the number of workers.
    std::vector<const SPage*> pages;
    for (const SPage& page : m_pages)
        pages.push_back(&page);
    // A path missing from pathOrder ranks after all the given ones, and such paths sort by name. A
    // path given twice takes its first position.
    const auto rank = [&pathOrder](const std::string& path) {
        return std::find(pathOrder.begin(), pathOrder.end(), path) - pathOrder.begin();
    };
    std::stable_sort(pages.begin(), pages.end(), [&rank](const SPage* a, const SPage* b) {
        const auto ra = rank(a->path), rb = rank(b->path);
        return ra != rb ? ra < rb : a->path != b->path ? a->path < b->path : a->page < b->page;
    });
    std::string text;
    for (const SPage* page : pages) {
        // Page 1 of scan.tif is named scan.tif, page 3 scan.tif#3.
        std::string name = page->path + (page->page > 1 ? "#" + std::to_string(page->page) : std::string());
        if (page->turnDegrees != 0) {
            char degrees[32];
            std::snprintf(degrees, sizeof degrees, "%.2f", page->turnDegrees);
            leftOut.push_back(name + ": turned by " + degrees + " degrees before recognition; its " +
                              std::to_string(page->calls.size()) + " classify calls are not traced");
            continue;
        }
        // A tab would add a column and a line break would split the record, so the page is left
        // out whole.
        if (name.find_first_of("\t\n\r") != std::string::npos) {
            leftOut.push_back(name + ": a tab or line break in the path; its classify calls are not traced");
            continue;
        }
        for (const sagacor::ClassifyCall& call : page->calls) {
            text += name;
            text += '\t';
            text += call.net;
            for (int32_t value : {call.x, call.y, call.width, call.height, call.classId}) {
                text += '\t';
                AppendNumber(text, value);
            }
            text += '\t';
            AppendNumber(text, call.margin);
            text += '\n';
        }
    }
    if (!WriteFileSafely(file, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}
