#include "recognition/engine/RecogList.h"

#include <filesystem>

#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/ShearDeskew.h"

namespace {
bool HasPixels(const PageImage& image) {
    return image.header != nullptr && image.bits != nullptr && image.header->biWidth > 0 &&
           image.header->biHeight != 0;
}
} // namespace

CRecogItem::CRecogItem(std::string path, int page, std::unique_ptr<CRecogList> group)
    : m_path(std::move(path)), m_page(page), m_group(std::move(group)) {}

CRecogItem::~CRecogItem() = default;

bool CRecogItem::HasWorkingImages() const {
    return HasPixels(m_working) && HasPixels(m_grey);
}

bool CRecogItem::HasUnreadableDepth() const {
    const int bits = GetImageBitCount(&m_source);
    return HasPixels(m_source) && bits >= 2 && bits <= 7;
}

void CRecogItem::FreeWorkingImages() {
    FreeImageData(&m_working);
    FreeImageData(&m_grey);
}

bool CRecogItem::LoadPageImage(bool makeWorkingCopies) {
    if (HasWorkingImages())
        return true;
    FreeImageData(&m_source);
    FreeWorkingImages();
    if (m_group || m_page < 1)
        return false;
    // The page as the file holds it, its depth kept; a file removed or damaged since it was listed fails
    // here.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(m_path), error))
        return false;
    ImageShell* shell = LoadImages(std::filesystem::path(m_path), nullptr);
    if (!shell)
        return false;
    PageImage* record = GetShellImage(shell, m_page - 1);
    if (record)
        m_source = std::move(*record);
    FreeShell(shell);
    if (!HasPixels(m_source))
        return false;
    if (!makeWorkingCopies)
        return true;

    int bits = GetImageBitCount(&m_source);
    if (bits > 8) {
        if (ConvertToGrey(&m_source) != 0)
            return false;
        bits = 8;
    }
    if (bits == 8) {
        m_grey = std::move(m_source);
        if (BinariseImage(&m_working, &m_grey, ComputeThreshold(&m_grey)) != kImageOk)
            return false;
    } else if (bits == 1) {
        m_working = std::move(m_source);
        PageImage* grey = GreyFromImage(&m_working);
        if (!grey)
            return false;
        m_grey = std::move(*grey);
        FreeImage(grey);
    } else {
        // 2 to 7 bits: no working images; the run passes the page over.
        return false;
    }
    // The recognisers read set bits as paper; binarised and file images hold them as ink.
    if (Invert(&m_working) != kImageOk)
        return false;
    return HasWorkingImages();
}

bool CRecogItem::RotateWorkingImages(double angle) {
    if (!HasWorkingImages())
        return false;
    if (ShearRotateImage(&m_working, angle, 1) != 1)
        return false;
    // The grey page follows where the shears handle its depth; nothing reads it before the symbol pass.
    ShearRotateImage(&m_grey, angle, 1);
    return true;
}

CRecogList::~CRecogList() {
    // Items go from the tail.
    while (!m_items.empty())
        m_items.pop_back();
}

CRecogItem* CRecogList::GetItem(int i) const {
    return i >= 0 && i < GetCount() ? m_items[size_t(i)].get() : nullptr;
}

std::vector<std::unique_ptr<CRecogItem>> CRecogList::TakeItems() {
    std::vector<std::unique_ptr<CRecogItem>> items = std::move(m_items);
    m_items.clear();
    m_cursor = 0;
    m_last = 0;
    return items;
}

bool CRecogList::ResetCursor() {
    m_cursor = 0;
    m_last = 0;
    return true;
}

CRecogItem* CRecogList::GetFirstItem() {
    m_cursor = 0;
    return GetNextItem();
}

CRecogItem* CRecogList::GetNextItem() {
    if (m_cursor >= m_items.size())
        return nullptr;
    m_last = m_cursor;
    return m_items[m_cursor++].get();
}
