#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One laid-out page of a part and the page of an image file linked to it.
struct SPageImageRecord {
    // Full path of the image file; empty when the page has no image.
    std::string imagePath;
    // Page within the image file, from 1 (shown as a 16-bit number).
    int32_t imagePage = 0;
    // Number of pages of the image file; below 1 the record carries no image.
    int32_t imagePageCount = 0;
    // Part index and page index within the part, both from 0.
    int32_t part = 0;
    int32_t page = 0;

    bool HasImage() const { return imagePageCount >= 1; }
};

// A list of page records that owns them: the score's pages, one record per page, as the association of page
// images shows and edits them.
class CImgList {
public:
    int GetCount() const { return int(m_records.size()); }
    // The record at index, or null outside the list.
    SPageImageRecord* GetAt(int index) const {
        return index >= 0 && index < GetCount() ? m_records[size_t(index)].get() : nullptr;
    }
    SPageImageRecord* Add(SPageImageRecord record) {
        m_records.push_back(std::make_unique<SPageImageRecord>(std::move(record)));
        return m_records.back().get();
    }
    void RemoveAll() { m_records.clear(); }

private:
    std::vector<std::unique_ptr<SPageImageRecord>> m_records;
};
