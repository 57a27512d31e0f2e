/*
 * Keeps the items and dialog pages of one settings set and runs each bulk operation by walking the
 * items in id order. The set owns its items and pages, a page owns its frames, and frames hold
 * plain pointers to items, so replacing an item has to detach it from its frame first. The
 * document block is a run of id and item data closed by a zero id.
 */
#include "score/model/PropertySet.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

CPropertyItem* CPropertySet::AddItem(std::unique_ptr<CPropertyItem> item) {
    if (!item)
        return nullptr;
    CPropertyItem* added = item.get();
    // Indexing creates an empty slot for a new id, so one path serves both insertion and
    // replacement.
    std::unique_ptr<CPropertyItem>& slot = m_items[item->GetId()];
    // A replaced item leaves its frame, so no frame keeps a pointer to a destroyed item.
    if (slot && slot->GetFrame() != nullptr)
        slot->GetFrame()->RemoveItem(slot.get());
    slot = std::move(item);
    return added;
}

CPropertyGroup* CPropertySet::AddPage(int32_t index, uint32_t captionId) {
    auto page = std::make_unique<CPropertyGroup>(this, captionId);
    CPropertyGroup* added = page.get();
    m_pages[index] = std::move(page);
    return added;
}

void CPropertyFrame::AddItem(CPropertyItem* item) {
    m_items[item->GetId()] = item;
}

void CPropertyFrame::RemoveItem(const CPropertyItem* item) {
    auto found = m_items.find(item->GetId());
    // The pointer is compared too, so an item that has since taken over the id in this frame
    // stays.
    if (found != m_items.end() && found->second == item)
        m_items.erase(found);
}

CPropertyFrame* CPropertyGroup::AddFrame(int32_t index, uint32_t captionId, SPropertyRect rect) {
    auto frame = std::make_unique<CPropertyFrame>(this, captionId, rect);
    CPropertyFrame* added = frame.get();
    m_frames[index] = std::move(frame);
    return added;
}

CPropertyItem* CPropertySet::FindItem(int32_t id) const {
    auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second.get();
}

void CPropertySet::CommitAll(bool apply) {
    for (auto& [id, item] : m_items)
        item->CommitEdit(apply);
}

void CPropertySet::SaveAllToProfile(IProfileStore* profile) const {
    if (!m_persistent || profile == nullptr)
        return;
    for (const auto& [id, item] : m_items)
        item->SaveToProfile(*profile);
}

void CPropertySet::ResetAllEditsToDefault() {
    for (auto& [id, item] : m_items)
        item->ResetEditToDefault();
}

void CPropertySet::LoadAllFromProfile(const IProfileStore* profile, bool intoEdit) {
    for (auto& [id, item] : m_items)
        item->LoadFromProfile(profile, intoEdit);
}

void CPropertySet::WriteToDocument(CZudWriter& writer) const {
    for (const auto& [id, item] : m_items) {
        writer.WriteI32(id);
        item->WriteToDocument(writer);
    }
    // The zero id is the end mark the reading loop stops at, so no item may use id 0.
    writer.WriteU32(0);
}

bool CPropertySet::ReadFromDocument(CZudReader& reader, size_t endPosition) {
    // Every pass consumes at least one byte, and reading past the end of the stream stops the loop.
    uint32_t id = reader.ReadU32();
    while (id != 0 && !reader.Overrun() && reader.GetPosition() <= endPosition) {
        uint8_t letter = reader.ReadU8();
        std::unique_ptr<CPropertyItem> entry = CPropertyItem::CreateForTypeLetter(letter, int32_t(id));
        // For example, after a bare id the bytes 00 00 00 20 give letter 0 and then 0x000020,
        // rejoined as id 0x20.
        if (!entry) {
            // The entry had no value: the byte just read is the first byte of the next id.
            id = (uint32_t(letter) << 24) | reader.ReadBE(3);
            continue;
        }
        entry->ReadFromDocument(reader);
        // This test comes before the assignment, so a value cut short never reaches an item.
        if (reader.Overrun() || reader.GetPosition() > endPosition)
            break;
        if (CPropertyItem* item = FindItem(int32_t(id)))
            item->AssignCurrentFrom(*entry);
        id = reader.ReadU32();
    }
    return !reader.Overrun();
}
