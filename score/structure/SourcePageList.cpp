#include "score/structure/SourcePageList.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

const CSourcePageImage* CSourcePageList::GetImage(int slot) const {
    if (slot < 0 || slot >= GetSlotCount())
        return nullptr;
    return m_pages[size_t(slot)].get();
}

bool CSourcePageList::SetPage(int slot, const std::string& path, int32_t pageIndex) {
    if (slot < 0 || slot >= kMaxSlots || pageIndex < 0 || pageIndex > kMaxPageIndex ||
        path.size() > CZudWriter::kMaxFieldCount)
        return false;
    if (size_t(slot) >= m_pages.size())
        m_pages.resize(size_t(slot) + 1);
    if (path.empty())
        m_pages[size_t(slot)].reset();
    else
        m_pages[size_t(slot)] = std::make_unique<CSourcePageImage>(path, pageIndex);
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

bool CSourcePageList::AppendFrom(CSourcePageList& other) {
    if (&other == this || m_pages.size() + other.m_pages.size() > size_t(kMaxSlots))
        return false;
    for (std::unique_ptr<CSourcePageImage>& page : other.m_pages)
        m_pages.push_back(std::move(page));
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
    if ((!overrunBefore && reader.Overrun()) || count * smallestSlot > reader.Remaining()) {
        reader.Skip(count * smallestSlot); // stops at the end and sets the overrun flag
        return false;
    }
    m_pages.resize(count);
    for (size_t slot = 0; slot < count; ++slot) {
        std::string path = reader.ReadStdString();
        const int32_t pageIndex = reader.ReadU16();
        if (!overrunBefore && reader.Overrun()) {
            m_pages.clear();
            return false;
        }
        if (!path.empty())
            m_pages[slot] = std::make_unique<CSourcePageImage>(std::move(path), pageIndex);
    }
    return true;
}
