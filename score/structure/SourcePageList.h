#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MonoBitmap.h"

class CZudReader;
class CZudWriter;

// The display pictures of one part's laid-out pages at a view's zoom, one entry per page (null until made).
using CPageImageCache = std::vector<std::unique_ptr<CMonoBitmap>>;

// One source page: the scanned image file a laid-out page of music was read from and the page inside that
// file. Load reads the page through the program's page reader (platform/SourcePageReader.h) and keeps it as
// 1-bit ink; the pictures for drawing are made from it at a view's zoom.
class CSourcePageImage {
public:
    // Dots per inch of a page whose image has not been opened.
    static constexpr double kDefaultResolution = 300.0;

    CSourcePageImage(std::string path, int32_t pageIndex) : m_path(std::move(path)), m_pageIndex(pageIndex) {}

    const std::string& GetPath() const { return m_path; }
    // The page inside the file, 0 for the first.
    int32_t GetPageIndex() const { return m_pageIndex; }
    // The number of pages of the file; -1 until the file was opened.
    int32_t GetPageCount() const { return m_pageCount; }
    double GetResolution() const { return m_resolution; }
    // Size of the loaded page in pixels; 0 until it is loaded.
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // Whether the page image is loaded for drawing.
    bool IsLoaded() const { return m_loaded; }
    // The loaded page (empty while not loaded).
    const CMonoBitmap& GetPage() const { return m_page; }

    // Reads the page. When the file cannot be opened and a relocation folder is given (the score file's
    // folder with its separator), the file of the same name in that folder is tried, then the first image
    // file there whose base name is the score file's; the one that opens becomes the path. False, with the
    // page not loaded, when no file opens, the program has no page reader, the file has no such page or
    // reading it fails.
    bool Load(const std::string& relocationFolder, const std::string& scoreFilePath);
    // The picture that shows the page at a zoom (device pixels per 100 page units) on a page of the given
    // size in page units (1/9144 inch). A loaded page is drawn at its own resolution, and a page of less than
    // 200 dpi is scaled to fit the page; a page that is not loaded gives a framed placeholder of the page's
    // size whose caption names the file and the page.
    CMonoBitmap GetScaledBitmap(double zoom, int32_t pageWidth, int32_t pageHeight) const;

private:
    std::string m_path;
    int32_t m_pageIndex = 0;
    int32_t m_pageCount = -1;
    double m_resolution = kDefaultResolution;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_loaded = false;
    CMonoBitmap m_page;
};

// The first file of the folder, in name order, whose base name (its file name up to the first dot) equals
// the score file's, compared exactly, and whose extension is .tif, .tiff, .pdf or .bmp in any case; empty
// when there is none. Only regular files are considered.
std::string FindImageFileByName(const std::string& folder, const std::string& scoreFilePath);

// The source page images of a part, one slot per laid-out page (slot i belongs to page i). A slot may be
// empty: a page without a source image. The list owns its records.
//
// Block in the part record: u16 slot count, then per slot the path (string) and the page index (u16); an
// empty slot is the empty string and page index 0.
class CSourcePageList {
public:
    // The count and the page index are 16-bit in the file, so a list holds at most this many slots and a page
    // index lies in 0 .. kMaxPageIndex.
    static constexpr int kMaxSlots = 0xFFFF;
    static constexpr int32_t kMaxPageIndex = 0xFFFF;

    CSourcePageList() = default;
    CSourcePageList(const CSourcePageList&) = delete;
    CSourcePageList& operator=(const CSourcePageList&) = delete;
    CSourcePageList(CSourcePageList&&) = default;
    CSourcePageList& operator=(CSourcePageList&&) = default;

    int GetSlotCount() const { return int(m_pages.size()); }
    // The record of a slot, or null when the slot is out of range or empty.
    const CSourcePageImage* GetImage(int slot) const;

    // Puts the page of the image file into the slot, growing the list to slot + 1 when needed and replacing
    // the record that was there, and loads it (CSourcePageImage::Load with the relocation folder and score
    // file); an empty path leaves the slot empty. A page that does not load stays in the slot, unloaded.
    // False, with the list unchanged, for a slot outside 0 .. kMaxSlots - 1, a page index outside
    // 0 .. kMaxPageIndex or a path longer than a stored string can be.
    bool SetPage(int slot, const std::string& path, int32_t pageIndex,
                 const std::string& relocationFolder = {}, const std::string& scoreFilePath = {});
    // Copies the path and page index of a filled slot; false when the slot is out of range or empty.
    bool GetPage(int slot, std::string& path, int32_t& pageIndex) const;
    // True when every filled slot holds a loaded page (also for an empty list).
    bool AllLoaded() const;
    // A new picture of the slot's page for drawing laid-out page slot at the zoom, on a page of the given
    // size; null when the slot is out of range or empty.
    std::unique_ptr<CMonoBitmap> GetBitmap(int slot, double zoom, int32_t pageWidth,
                                           int32_t pageHeight) const;
    // Makes the cache one entry per slot and drops every picture in it.
    void ResetCache(CPageImageCache& cache) const;
    // Moves every slot of the other list, filled or empty, to the end of this one and leaves the other list
    // without slots. False, with both lists unchanged, when the result would hold more than kMaxSlots slots.
    bool AppendFrom(CSourcePageList& other);
    // Destroys every record and leaves no slot.
    void Clear() { m_pages.clear(); }

    // Writes the block.
    void Write(CZudWriter& writer) const;
    // Reads the block into this list, which it replaces; the list ends with as many slots as were stored.
    // Each stored page is loaded, looked for beside the score file (the reader's path) when it has moved.
    // False, with the list empty and the reader's overrun flag set, when the count names more slots than the
    // data can hold (the bytes are not taken before the count is checked) or a field runs past the end.
    bool Read(CZudReader& reader);

private:
    std::vector<std::unique_ptr<CSourcePageImage>> m_pages;
};
