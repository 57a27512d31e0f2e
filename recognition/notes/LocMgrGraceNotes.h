#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "recognition/engine/ShortRect.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocMgr.h"

// The grace notes of a page. The stems' grace-note search (CLocStem::FindGraceNote) files one item per grace
// note it finds left of a chord: its stave, its rectangle and one head group holding the grace note's head.
// When the page is filed, ApplyAll turns every item, stave by stave and right to left within a stave, into a
// grace eighth of the page result. The manager also holds the table of the grace-note classifier the search
// asks (CNotePrefixClassifier), so that tests can give their own.
class CLocMgrGraceNotes : public CLocMgr {
public:
    // One grace note: the base's stave and rectangle (right and bottom exclusive) and its head groups, one
    // per item, added by the search right after the item was made.
    struct TGraceItem : TLocMgrData {
        std::vector<CLocStem> headGroups;
    };

    // With the compiled-in classifier table.
    explicit CLocMgrGraceNotes(CLocPageHub* hub);

    // A new item for stave and rect, or null (nothing added) when rect overlaps an item's rectangle by at
    // least half of the smaller of the two areas.
    TGraceItem* AddItem(int stave, const TShortRect& rect);
    // Item n; throws std::out_of_range when n is not below the count or the item was filed without head
    // groups (through the base's AddItem).
    TGraceItem& GetGraceItem(int n);

    // Files item i as a grace eighth on the stave under the cursor, at the item's left x with the staff
    // position of its head; an item whose left x lies in no measure files nothing. Throws std::out_of_range
    // for an index outside the items or an item without a head group.
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;

    // The table block the grace-note classifier reads; the bytes must outlive the manager's use of them.
    void SetClassifierTable(std::span<const std::byte> table) { m_classifierTable = table; }
    std::span<const std::byte> GetClassifierTable() const { return m_classifierTable; }

private:
    std::span<const std::byte> m_classifierTable;
};
