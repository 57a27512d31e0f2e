/*
 * Keeps the scanned pages behind a part's laid-out pages: it finds an image file, reads one page
 * of it into memory and makes pictures of that page at a view's zoom. SetPage and Read fill the
 * slots, and both create the record and call Load at once. A failed load leaves the record in
 * place, so its path and page index can still be written and a placeholder drawn. Load may replace
 * the stored path with that of a file found in the relocation folder, and Write then stores the
 * new path. Slots are matched to pages by position, so empty ones stay as null pointers.
 */
#include "score/structure/SourcePageList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Arithmetic.h"
#include "platform/ShellUtilities.h"
#include "platform/SourcePageReader.h"
#include "platform/StringTable.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// Text of the placeholder shown for a page whose image is not loaded.
constexpr uint32_t kImageNotFoundText = 46035;
// Page units per inch.
constexpr double kUnitsPerInch = 9144.0;
// Pages scanned below this resolution are scaled to fit their page.
constexpr double kFitBelowDpi = 200.0;

// Paths come from score files: only a regular file that opens for reading counts.
bool CanOpenForReading(const std::string& path) {
    // With an error code the test answers false for a missing or unreachable path instead of
    // throwing.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return false;
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return file.is_open();
}

std::string LowerAscii(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and bytes above 127 are
    // negative where char is signed, hence the cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whole pixels of a length at a zoom given per 100 units: 9144 units at zoom 2 make 182.88, cut to
// 182.
int32_t ScaledSide(double units, double zoom) {
    const double pixels = units * zoom / 100.0;
    // The finite test also catches NaN, which would pass the comparison with 1. A length that is
    // infinite or shorter than one pixel gives 0 too.
    if (!std::isfinite(pixels) || pixels < 1.0)
        return 0;
    // The limit is applied while the value is still a double, because converting a double beyond
    // the range of the integer type is undefined.
    return ClampToInt32(int64_t(std::min(pixels, 2147483647.0)));
}

} // namespace

std::string FindImageFileByName(const std::string& folder, const std::string& scoreFilePath) {
    const std::string title = GetFileTitleOfPath(scoreFilePath);
    if (folder.empty() || title.empty())
        return {};
    std::vector<std::string> names;
    std::error_code ec;
    // Construction and increment both report through ec: an unreadable folder or a failure midway
    // ends the listing without an exception, and the names gathered so far are still searched.
    for (std::filesystem::directory_iterator it(std::filesystem::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        // A code of its own, so that an entry whose type cannot be read is left out without ending
        // the listing, as an error in ec would.
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.push_back(it->path().filename().string());
    }
    // Folder listings come in no fixed order; name order makes the choice repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (GetFileTitleOfPath(name) != title)
            continue;
        const std::string extension = LowerAscii(GetExtension(name));
        if (extension == ".tif" || extension == ".tiff" || extension == ".pdf" || extension == ".bmp") {
            std::string path = folder;
            // The folder may come with or without its final separator. It is not empty here, so
            // back() is valid.
            if (path.back() != '/' && path.back() != '\\')
                path += '/';
            return path + name;
        }
    }
    return {};
}

bool CSourcePageImage::Load(const std::string& relocationFolder, const std::string& scoreFilePath) {
    // The old page is dropped before anything can fail, so a reload that fails cannot go on
    // showing it.
    m_loaded = false;
    m_pageCount = -1;
    m_page = CMonoBitmap();
    if (m_path.empty())
        return false;
    if (!CanOpenForReading(m_path)) {
        if (relocationFolder.empty())
            return false;
        std::string candidate = relocationFolder + GetFileNameOfPath(m_path);
        if (!CanOpenForReading(candidate)) {
            candidate = FindImageFileByName(relocationFolder, scoreFilePath);
            if (!CanOpenForReading(candidate))
                return false;
        }
        // The path changes only after a candidate has opened. When none does, the stored path
        // stays and is the one the placeholder names.
        m_path = std::move(candidate);
    }
    const SourcePageReaderFn reader = GetSourcePageReader();
    if (reader == nullptr)
        return false;
    SSourcePageRead read;
    const bool ok = reader(m_path, m_pageIndex, read);
    // Taken before the result is judged, so the count is available even when the wanted page lies
    // beyond the last one.
    m_pageCount = read.pageCount;
    if (!ok || m_pageIndex >= read.pageCount || read.page.IsEmpty())
        return false;
    // A file that states no resolution (or a nonsensical one) keeps the default, which the drawing divides
    // by.
    if (std::isfinite(read.resolution) && read.resolution >= 1.0)
        m_resolution = read.resolution;
    m_width = read.page.GetWidth();
    m_height = read.page.GetHeight();
    m_page = std::move(read.page);
    m_loaded = true;
    return true;
}

CMonoBitmap CSourcePageImage::GetScaledBitmap(double zoom, int32_t pageWidth, int32_t pageHeight) const {
    if (m_loaded) {
        // Page units per pixel: at 300 dpi this is 30.48, so a scan 3000 pixels wide covers 91440
        // units and is drawn 914 pixels wide at zoom 1.
        double factor = kUnitsPerInch / m_resolution;
        // The smaller ratio is used for both sides, which keeps the proportions and fits the whole
        // scan. A 1275 x 1650 scan at 150 dpi measures 8.5 x 11 inches; on a page of 8.5 x 5.5
        // inches the ratios are 1 across and 0.5 down, so it is halved.
        if (m_resolution < kFitBelowDpi && pageWidth > 0 && pageHeight > 0)
            factor *= std::min(pageHeight / kUnitsPerInch / (m_height / m_resolution),
                               pageWidth / kUnitsPerInch / (m_width / m_resolution));
        return m_page.Stretched(ScaledSide(factor * m_width, zoom), ScaledSide(factor * m_height, zoom));
    }
    CMonoBitmap placeholder(ScaledSide(pageWidth, zoom), ScaledSide(pageHeight, zoom));
    placeholder.FrameRect(0, 0, placeholder.GetWidth(), placeholder.GetHeight());
    const std::string format = LoadString(kImageNotFoundText);
    // This first call only measures: with no buffer snprintf returns the length without the
    // terminator. The table's text must take the path as a string and then the page number,
    // counted from 1, as an int.
    const int length = std::snprintf(nullptr, 0, format.c_str(), m_path.c_str(), int(m_pageIndex) + 1);
    // A negative length is a formatting error and zero an empty text; either way the placeholder
    // goes without a caption.
    if (length > 0) {
        std::string caption(size_t(length) + 1, '\0');
        std::snprintf(caption.data(), caption.size(), format.c_str(), m_path.c_str(), int(m_pageIndex) + 1);
        caption.resize(size_t(length));
        placeholder.SetCaption(std::move(caption));
    }
    return placeholder;
}

const CSourcePageImage* CSourcePageList::GetImage(int slot) const {
    if (slot < 0 || slot >= GetSlotCount())
        return nullptr;
    return m_pages[size_t(slot)].get();
}

bool CSourcePageList::SetPage(int slot, const std::string& path, int32_t pageIndex,
                              const std::string& relocationFolder, const std::string& scoreFilePath) {
    if (slot < 0 || slot >= kMaxSlots || pageIndex < 0 || pageIndex > kMaxPageIndex ||
        path.size() > CZudWriter::kMaxFieldCount)
        return false;
    // Slots skipped by the growth are null, that is, pages without a source image. Emptying the
    // last slot later does not shorten the list.
    if (size_t(slot) >= m_pages.size())
        m_pages.resize(size_t(slot) + 1);
    if (path.empty())
        m_pages[size_t(slot)].reset();
    else {
        m_pages[size_t(slot)] = std::make_unique<CSourcePageImage>(path, pageIndex);
        m_pages[size_t(slot)]->Load(relocationFolder, scoreFilePath);
    }
    return true;
}

bool CSourcePageList::GetPage(int slot, std::string& path, int32_t& pageIndex) const {
    const CSourcePageImage* image = GetImage(slot);
    if (!image)
        return false;
    path = image->GetPath();
    pageIndex = image->GetPageIndex();
    return true;
}

bool CSourcePageList::AllLoaded() const {
    for (const std::unique_ptr<CSourcePageImage>& page : m_pages) {
        if (page && !page->IsLoaded())
            return false;
    }
    return true;
}

std::unique_ptr<CMonoBitmap> CSourcePageList::GetBitmap(int slot, double zoom, int32_t pageWidth,
                                                        int32_t pageHeight) const {
    const CSourcePageImage* image = GetImage(slot);
    if (image == nullptr)
        return nullptr;
    return std::make_unique<CMonoBitmap>(image->GetScaledBitmap(zoom, pageWidth, pageHeight));
}

void CSourcePageList::ResetCache(CPageImageCache& cache) const {
    // Cleared before it is resized, because resize alone would keep the old pictures in the slots
    // that remain.
    cache.clear();
    cache.resize(m_pages.size());
}

bool CSourcePageList::AppendFrom(CSourcePageList& other) {
    // Appending a list to itself is refused, since the loop would add to the vector it is walking.
    if (&other == this || m_pages.size() + other.m_pages.size() > size_t(kMaxSlots))
        return false;
    for (std::unique_ptr<CSourcePageImage>& page : other.m_pages)
        m_pages.push_back(std::move(page));
    // The moved pointers are null by now but their slots still exist; clearing removes them.
    other.m_pages.clear();
    return true;
}

void CSourcePageList::Write(CZudWriter& writer) const {
    // SetPage and AppendFrom keep the count, the page indexes and the paths inside their 16-bit fields.
    writer.WriteU16(uint16_t(m_pages.size()));
    for (const std::unique_ptr<CSourcePageImage>& page : m_pages) {
        writer.WriteStdString(page ? page->GetPath() : std::string());
        writer.WriteU16(page ? uint16_t(page->GetPageIndex()) : 0);
    }
}

bool CSourcePageList::Read(CZudReader& reader) {
    m_pages.clear();
    // Only an overrun this block causes counts: a reader already past its end yields zeros.
    const bool overrunBefore = reader.Overrun();
    const size_t count = reader.ReadU16();
    // The smallest slot is an empty string (its kind byte from the version that stores one, and its u16
    // length) and the u16 page index.
    const size_t stringHeader = reader.GetVersion() >= CZudReader::kFirstVersionWithStringKind ? 3 : 2;
    const size_t smallestSlot = stringHeader + 2;
    // Tested before the list is sized, so a damaged count cannot claim memory for slots the data
    // does not hold. With slots of at least 5 bytes, a count of 1000 needs 5000 bytes left.
    if ((!overrunBefore && reader.Overrun()) || count * smallestSlot > reader.Remaining()) {
        reader.Skip(count * smallestSlot); // stops at the end and sets the overrun flag
        return false;
    }
    // A page whose image file has moved is looked for beside the score file.
    const std::string scoreFilePath = reader.GetPath().string();
    const std::string relocationFolder =
        scoreFilePath.empty() ? std::string() : GetFolderOfPath(scoreFilePath, true);
    m_pages.resize(count);
    for (size_t slot = 0; slot < count; ++slot) {
        std::string path = reader.ReadStdString();
        const int32_t pageIndex = reader.ReadU16();
        // Paths can be longer than the smallest slot assumed above, so an overrun is still
        // possible here. A partly read list is dropped whole.
        if (!overrunBefore && reader.Overrun()) {
            m_pages.clear();
            return false;
        }
        // The page index of an empty slot was read as well, which leaves the reader at the start
        // of the next slot.
        if (!path.empty()) {
            m_pages[slot] = std::make_unique<CSourcePageImage>(std::move(path), pageIndex);
            m_pages[slot]->Load(relocationFolder, scoreFilePath);
        }
    }
    return true;
}
