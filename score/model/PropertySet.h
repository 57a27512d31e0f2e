#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "score/model/PropertyItem.h"

class CZudReader;
class CZudWriter;
class IProfileStore;

// One set of a settings store: its entries by id. A persistent set belongs to the program and writes every
// change to the profile; a document's sets are saved inside the score file instead. Every walk over the
// entries goes in ascending id order.
class CPropertySet {
public:
    explicit CPropertySet(bool persistent) : m_persistent(persistent) {}
    CPropertySet(const CPropertySet&) = delete;
    CPropertySet& operator=(const CPropertySet&) = delete;

    bool IsPersistent() const { return m_persistent; }
    const std::string& GetDialogTitle() const { return m_dialogTitle; }
    void SetDialogTitle(std::string title) { m_dialogTitle = std::move(title); }

    // Enters the item under its id, replacing an item registered earlier under the same id, and returns it.
    CPropertyItem* AddItem(std::unique_ptr<CPropertyItem> item);
    // The item of that id, or null.
    CPropertyItem* FindItem(int32_t id) const;
    // The item of that id when it is of exactly the kind that the type letter names, or null.
    template <class TKind> TKind* FindItemOfKind(int32_t id, char typeLetter) const {
        CPropertyItem* item = FindItem(id);
        return item != nullptr && item->GetTypeLetter() == typeLetter ? static_cast<TKind*>(item) : nullptr;
    }
    const std::map<int32_t, std::unique_ptr<CPropertyItem>>& GetItems() const { return m_items; }

    // Dialog pages in registration order.
    const std::map<int32_t, std::unique_ptr<CPropertyGroup>>& GetPages() const { return m_pages; }
    CPropertyGroup* AddPage(int32_t index, uint32_t captionId);

    void CommitAll(bool apply);
    // Writes every item to the profile; does nothing for a set that is not persistent.
    void SaveAllToProfile(IProfileStore* profile) const;
    void ResetAllEditsToDefault();
    void LoadAllFromProfile(const IProfileStore* profile, bool intoEdit);

    // The settings block: for every item its id (4 bytes) and what the item writes, then four zero bytes.
    void WriteToDocument(CZudWriter& writer) const;
    // Reads a settings block. Each entry is parsed by the type letter stored with it and its value given to
    // the item of that id, converted when the item is of another compatible kind; an entry of an incompatible
    // kind or of an id this set does not hold is read past. An entry without a known type letter (a command
    // entry: the id alone) is passed over. Entries are taken only while they end at or before endPosition
    // (the end of the record that holds the block); the first one that would cross it ends the block, and the
    // entries' values beyond it stay as they were. False when the block runs past the end of the stream.
    bool ReadFromDocument(CZudReader& reader, size_t endPosition = std::numeric_limits<size_t>::max());

private:
    bool m_persistent;
    std::string m_dialogTitle;
    std::map<int32_t, std::unique_ptr<CPropertyItem>> m_items;
    std::map<int32_t, std::unique_ptr<CPropertyGroup>> m_pages;
};
