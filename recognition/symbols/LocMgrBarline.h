#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/symbols/LocMgr.h"

struct TShortRect;
class CLocArpeggioTable;

// The barline manager of a page. Barlines reach it in two ways:
// - items: the measure-table builder files each measure barline whose kind it recognised (skip 0, the page
//   builder's barline type as kind, relative to the left end and top line of the system's first stave), and
//   the barline search every barline piece it found (skip 1, kind 1, in page pixels); the first become the
//   score's barlines, the second only mark their areas and answer overlap questions;
// - candidate boxes: vertical strokes that the stem stages found without a note head. Finish groups them by
//   the columns they share, keeps the groups that cover every stave of a system and turns each into one
//   barline across its system.
class CLocMgrBarline : public CLocMgr {
public:
    // Stave number of a group box added without a stave.
    static constexpr int kNoStave = 9999;
    // Boxes a group holds, and gaps a stave of a group may show.
    static constexpr int kGroupCapacity = 100;
    static constexpr int kMaxGaps = 100;

    struct TBarlineItem : TLocMgrData {
        int32_t skip = 0;                         // non-zero: the item marks its area but is not applied
        int32_t GetKind() const { return value; } // the kind is the base item's value
    };

    // Candidate boxes that share columns, and the barline they make.
    struct TBarlineGroup {
        std::array<TBox, kGroupCapacity> boxes{};
        int32_t count = 0;
        int32_t kind = 0;  // barline type given to the barline (1 for every group made here)
        int32_t stave = 0; // lowest stave of the boxes added with one
        TBox unionBox;     // all zero before the first box

        // Empties the group, then adds box without a stave.
        void InitGroup(int groupStave, const TBox& box, int groupKind);
        // Appends box (ignored when the group is full), lowering the stave and growing the union.
        void AddBox(const TBox& box, int boxStave);
        // The middle column of the union box.
        int GetCentreX() const { return unionBox.x + (unionBox.width - 1) / 2; }
    };

    explicit CLocMgrBarline(CLocPageHub* hub = nullptr) : CLocMgr(hub) {}

    // Files a barline on stave: the item goes after every item of a lower stave and every item of the same
    // stave with a smaller left edge, before an item of the same stave with an equal left edge.
    void AddBarline(int stave, const TShortRect& box, int skip, int kind);
    // Item n; throws CLocExc_BadNum(n) outside the items.
    const TBarlineItem& GetBarline(int n) const;
    // Appends a candidate box (a stroke without a note head).
    void AddCandidate(const TBox& box);
    const std::vector<TBox>& GetCandidates() const { return m_candidates; }
    const std::vector<TBarlineGroup>& GetGroups() const { return m_groups; }

    // Groups the candidates, keeps the groups that pass every stave of a system of the hub's page result
    // (each becoming one box from its system's first top line to its last bottom line) and sorts them by
    // stave. The items stay as they are.
    void Finish() override;
    // The items with skip 0 become barlines of the page result (the base walk), then the groups of each
    // system's first stave.
    void ApplyAll(CRecogPageResult& pageResult, int cursor) override;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
    // Paints every item's rectangle (in page pixels) and every box of every group.
    void CollectAreas(CLocUsedArea& usedArea) override;
    // Every item's rectangle and then every box of every group, in page pixels (right and bottom exclusive).
    std::vector<TPixelRect> GetPageRects() const;
    // Largest area the box shares with an item's rectangle or a group's box.
    int64_t GetMaxOverlap(const TBox& box) const override;
    // Deletes the items, the candidates and the groups.
    void RemoveAll() override;
    // For each arpeggio candidate in turn, the first group whose union box meets it (edges included) goes.
    void RemoveArpeggioOverlaps(const CLocArpeggioTable& arpeggios);

private:
    // The rectangle of item i in page pixels: a measure barline (skip 0) is filed relative to its stave.
    TPixelRect GetPageRect(int i) const;
    // Index of the first group whose union shares a column with box widened by 2 on each side; -1 when none.
    int FindGroupNear(const TBox& box) const;
    // The groups that pass every stave of a system, one per such system.
    std::vector<TBarlineGroup> SplitAndVerify() const;
    // Whether the group's boxes cover stave n at column x from a quarter spacing under its top line to a
    // quarter spacing over its bottom line, allowing one short gap bridged by a solid column.
    bool CoversStave(const TBarlineGroup& group, int n, int x) const;

    std::vector<TBox> m_candidates;
    std::vector<TBarlineGroup> m_groups;
};
