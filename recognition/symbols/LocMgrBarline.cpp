/*
 * Turns recognised barlines and loose vertical strokes into barlines of the page result. Filed
 * items take the base walk to ApplyItem, while candidate strokes wait until Finish groups them,
 * checks them against the staves of a system and replaces them by boxes spanning it. ApplyAll
 * inserts the items first and the groups second. Area and overlap queries read items and groups,
 * so strokes are invisible to them before Finish. RemoveAll has to run between pages, because
 * Finish adds to the groups already held.
 */
#include "recognition/symbols/LocMgrBarline.h"

#include <algorithm>
#include <memory>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/notes/LocArpeggioTable.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/LocUsedArea.h"
#include "score/model/BarlineChunk.h"

namespace {

// Columns either side of a candidate that still join it to a group.
constexpr int kJoinDistance = 2;
// Columns either side of a group's middle searched for a solid column across its one gap.
constexpr int kBridgeReach = 3;
// Per mille of a gap's rows a bridging column must be black on (more than this).
constexpr int kBridgePermille = 900;
// The barline kind of every group made from candidates: a single barline.
constexpr int kGroupKind = 1;

int64_t OverlapArea(const TBox& a, const TPixelRect& r) {
    const int64_t width = std::min<int64_t>(int64_t(a.x) + a.width, r.right) - std::max<int64_t>(a.x, r.left);
    const int64_t height =
        std::min<int64_t>(int64_t(a.y) + a.height, r.bottom) - std::max<int64_t>(a.y, r.top);
    // Both sides are tested because two negative ones would multiply to a positive area.
    return width > 0 && height > 0 ? width * height : 0;
}

// A stretch of rows [begin, end).
struct TRows {
    int begin = 0;
    int end = 0;
};

} // namespace

// ---- Groups

void CLocMgrBarline::TBarlineGroup::InitGroup(int groupStave, const TBox& box, int groupKind) {
    boxes.fill(TBox{});
    count = 0;
    kind = groupKind;
    stave = groupStave;
    unionBox = TBox{};
    // The minimum taken in AddBox leaves groupStave standing: min(2, 9999) is 2.
    AddBox(box, kNoStave);
}

void CLocMgrBarline::TBarlineGroup::AddBox(const TBox& box, int boxStave) {
    if (count < 0 || count >= kGroupCapacity)
        return;
    boxes[size_t(count++)] = box;
    stave = std::min(stave, boxStave);
    // The first box is taken as it is; joining it with the all-zero box could stretch the union to
    // the page corner.
    unionBox = unionBox.IsEmpty() ? box : UnionBox(unionBox, box);
}

// ---- Items

void CLocMgrBarline::AddBarline(int stave, const TShortRect& box, int skip, int kind) {
    auto item = std::make_unique<TBarlineItem>();
    item->stave = stave;
    item->left = box.left;
    item->top = box.top;
    item->right = box.right;
    item->bottom = box.bottom;
    item->value = kind;
    item->skip = skip;
    // The first item that does not come before the new one: a higher stave, or the same stave with a left
    // edge at or right of the new one's.
    int place = 0;
    while (place < GetCount() &&
           (ItemAt(place).stave < stave || (ItemAt(place).stave == stave && ItemAt(place).left < box.left)))
        ++place;
    InsertItem(place, std::move(item));
}

const CLocMgrBarline::TBarlineItem& CLocMgrBarline::GetBarline(int n) const {
    return static_cast<const TBarlineItem&>(GetItem(n));
}

void CLocMgrBarline::AddCandidate(const TBox& box) {
    m_candidates.push_back(box);
}

// A measure barline filed at left 30, top 0 on a stave whose corner is at 120, 400 reads as 150,
// 400. Without a hub, a page result or the stave, the filed numbers come back unshifted.
TPixelRect CLocMgrBarline::GetPageRect(int i) const {
    const auto& item = static_cast<const TBarlineItem&>(ItemAt(i));
    TPixelRect rect{item.left, item.top, item.right, item.bottom};
    const CRecogPageResult* pageResult = GetHub() ? GetHub()->GetPageResult() : nullptr;
    const TRecogStave* stave =
        pageResult && item.skip == 0 ? pageResult->GetStaveByNumber(item.stave) : nullptr;
    if (stave != nullptr) {
        rect.left += stave->left;
        rect.right += stave->left;
        rect.top += stave->top;
        rect.bottom += stave->top;
    }
    return rect;
}

// ---- Finish

int CLocMgrBarline::FindGroupNear(const TBox& box) const {
    const int64_t from = int64_t(box.x) - kJoinDistance;
    const int64_t to = int64_t(box.x) + box.width - 1 + kJoinDistance;
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const TBox& u = m_groups[g].unionBox;
        if (u.x <= to && from <= int64_t(u.x) + u.width - 1)
            return int(g);
    }
    return -1;
}

void CLocMgrBarline::Finish() {
    CLocPageHub* hub = GetHub();
    std::vector<TBox> aside;
    std::vector<int> touched;
    for (const TBox& box : m_candidates) {
        // Boxes that touch no stave wait until the groups exist, since they may join one but
        // cannot open one.
        if (hub == nullptr || hub->FindStavesTouchingBox(RectFromBox(box), touched) == 0) {
            aside.push_back(box);
            continue;
        }
        const int g = FindGroupNear(box);
        if (g >= 0) {
            m_groups[size_t(g)].AddBox(box, touched.front());
        } else {
            m_groups.emplace_back();
            m_groups.back().InitGroup(touched.front(), box, kGroupKind);
        }
    }
    // Boxes off the staves (in the gaps between them) join a group they share columns with, or go.
    for (const TBox& box : aside) {
        const int g = FindGroupNear(box);
        if (g >= 0)
            m_groups[size_t(g)].AddBox(box, kNoStave);
    }
    m_groups = SplitAndVerify();
    // ApplyAll walks the groups with one index that never goes back, so they must ascend by stave.
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const TBarlineGroup& a, const TBarlineGroup& b) { return a.stave < b.stave; });
}

// Builds new groups and leaves m_groups alone; a stroke group that covers two systems yields two.
// The walk borrows cursor 0 of the hub's page result, and without a page result no group survives.
std::vector<CLocMgrBarline::TBarlineGroup> CLocMgrBarline::SplitAndVerify() const {
    std::vector<TBarlineGroup> out;
    CLocPageHub* hub = GetHub();
    CRecogPageResult* pageResult = hub ? hub->GetPageResult() : nullptr;
    if (pageResult == nullptr)
        return out;
    std::vector<int> touched;
    for (const TBarlineGroup& group : m_groups) {
        hub->FindStavesTouchingBox(RectFromBox(group.unionBox), touched);
        const int x = group.GetCentreX();
        int first = 0; // the system's first stave, counted over the page
        pageResult->ResetCursor(0);
        for (int s = 0; pageResult->SelectSystem(0, s); ++s) {
            const int n = pageResult->GetCursorStaveCount(0);
            const int last = first + n - 1;
            bool covered = n > 0;
            for (int k = first; k <= last && covered; ++k)
                covered = std::find(touched.begin(), touched.end(), k) != touched.end();
            for (int k = first; k <= last && covered; ++k)
                covered = CoversStave(group, k, x);
            if (covered) {
                // CoversStave has already turned down null records, so both lookups yield a stave.
                // A top line at 400 and a bottom line at 899 make a box of 500 rows, both lines
                // included.
                const auto topOf = hub->GetStave(first)->GetStaveBandAt(x);
                const auto bottomOf = hub->GetStave(last)->GetStaveBandAt(x);
                const TBox box{group.unionBox.x, topOf.first, group.unionBox.width,
                               bottomOf.second - topOf.first + 1};
                out.emplace_back();
                out.back().InitGroup(first, box, kGroupKind);
            }
            first += n;
        }
    }
    pageResult->ResetCursor(0);
    return out;
}

// Coverage is judged on rows alone: a box counts wherever it lies in the group's columns, and x
// serves for the stave's band and the bridging columns.
bool CLocMgrBarline::CoversStave(const TBarlineGroup& group, int n, int x) const {
    const CLocPageHub* hub = GetHub();
    const CLocStave* stave = n >= 0 && n < CLocPageHub::kStaveSlots ? hub->GetStave(n) : nullptr;
    if (stave == nullptr || stave->GetParams().GetStave() == nullptr)
        return false;
    const auto [top, bottom] = stave->GetStaveBandAt(x);
    // Rounds to the nearest whole row: spacing 20 gives 5, so a band from 400 to 480 is tested
    // over rows 405 to 474, end being exclusive.
    const int quarter = (hub->GetLineSpacing(n) + 2) / 4;
    const int start = top + quarter;
    const int end = bottom - quarter;

    // The group's boxes by row, those that overlap vertically merged.
    std::vector<TBox> sorted(group.boxes.begin(),
                             group.boxes.begin() + std::clamp(group.count, 0, kGroupCapacity));
    // With the boxes sorted by top edge, the next one can overlap no merged stretch but the last.
    // One that just touches it stays separate, yet leaves no gap.
    std::sort(sorted.begin(), sorted.end(),
              [](const TBox& a, const TBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<TRows> merged;
    for (const TBox& box : sorted) {
        const TRows rows{box.y, box.y + box.height};
        if (!merged.empty() && rows.begin < merged.back().end)
            merged.back().end = std::max(merged.back().end, rows.end);
        else
            merged.push_back(rows);
    }
    // The stretches of the span that no merged box covers.
    std::vector<TRows> gaps;
    // The first row not yet accounted for. In the span 405 to 475, boxes 395 to 430 and 445 to 480
    // leave the single gap 430 to 445.
    int position = start;
    for (const TRows& rows : merged) {
        if (rows.begin > position && position < end && int(gaps.size()) < kMaxGaps)
            gaps.push_back(TRows{position, std::min(rows.begin, end)});
        position = std::max(position, rows.end);
    }
    if (position < end && int(gaps.size()) < kMaxGaps)
        gaps.push_back(TRows{position, end});

    if (gaps.empty())
        return true;
    if (gaps.size() > 1)
        return false;
    // One gap: it must be shorter than what is covered, and a column near the middle must run through it.
    const int gap = gaps[0].end - gaps[0].begin;
    // In that example the gap is 15 rows and 55 are covered, which passes; equal halves such as 35
    // and 35 fail.
    if ((end - start) - gap < gap + 1)
        return false;
    const int x0 = std::max(x - kBridgeReach, 0);
    const int x1 = std::min(x + kBridgeReach + 1, hub->GetPageWidth());
    if (x0 >= x1 || hub->GetRleImage() == nullptr)
        return false;
    std::vector<int16_t> columns(size_t(x1 - x0));
    int low = 0, high = 0, mean = 0;
    hub->GetRleImage()->GetColumnProjection(
        TShortRect{int16_t(x0), ClampToShort(gaps[0].begin), int16_t(x1), ClampToShort(gaps[0].end)}, low,
        high, mean, columns);
    return std::any_of(columns.begin(), columns.end(), [gap](int16_t black) {
        // For a gap of 15 rows the limit is 13.5, so a column needs 14 black rows.
        return int64_t(black) * 1000 > int64_t(kBridgePermille) * gap;
    });
}

// ---- Apply, areas, overlaps

void CLocMgrBarline::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const auto& item = static_cast<const TBarlineItem&>(ItemAt(i));
    const TRecogStave* stave = pageResult.GetCursorStave(cursor);
    if (item.skip != 0 || stave == nullptr)
        return;
    // The measure-table builder files x from the stave's left end; the page result takes page columns.
    const int x = item.left + stave->left;
    int snap = stave->bottom - stave->top;
    if (const CLocPageHub* hub = GetHub(); hub && item.stave >= 0 && item.stave < CLocPageHub::kStaveSlots)
        if (const CLocStave* record = hub->GetStave(item.stave); record && record->GetParams().IsSetUp())
            snap = record->GetParams().GetStaveHeight();
    if (CBarlineChunk* barline = pageResult.InsertBarline(cursor, x, snap))
        barline->SetParam(CBarlineChunk::ParamType, item.GetKind());
}

void CLocMgrBarline::ApplyAll(CRecogPageResult& pageResult, int cursor) {
    CLocMgr::ApplyAll(pageResult, cursor);
    // The groups, sorted by stave: those of a system's first stave become barlines across the system.
    size_t g = 0;
    int count = 0;
    pageResult.ResetCursor(cursor);
    for (int s = 0; pageResult.SelectSystem(cursor, s); ++s) {
        const int n = pageResult.GetCursorStaveCount(cursor);
        for (int k = 0; k < n; ++k, ++count) {
            // count numbers the staves over the page just as first does in SplitAndVerify. A group
            // on a lower stave of a system is passed over, yet g still advances, or the walk would
            // stay stuck on it.
            for (; g < m_groups.size() && m_groups[g].stave == count; ++g) {
                if (k != 0)
                    continue;
                pageResult.SelectStave(cursor, 0);
                if (CBarlineChunk* barline = pageResult.InsertBarline(cursor, m_groups[g].GetCentreX(), -1))
                    barline->SetParam(CBarlineChunk::ParamType, m_groups[g].kind);
            }
        }
    }
}

// The base version would paint measure barlines at their stave-relative place, so the items go
// through GetPageRect.
void CLocMgrBarline::CollectAreas(CLocUsedArea& usedArea) {
    for (int i = 0; i < GetCount(); ++i)
        usedArea.AddRect(GetPageRect(i));
    for (const TBarlineGroup& group : m_groups)
        for (int b = 0; b < std::clamp(group.count, 0, kGroupCapacity); ++b)
            usedArea.AddRect(RectFromBox(group.boxes[size_t(b)]));
}

std::vector<TPixelRect> CLocMgrBarline::GetPageRects() const {
    std::vector<TPixelRect> rects;
    for (int i = 0; i < GetCount(); ++i)
        rects.push_back(GetPageRect(i));
    for (const TBarlineGroup& group : m_groups)
        for (int b = 0; b < std::clamp(group.count, 0, kGroupCapacity); ++b)
            rects.push_back(RectFromBox(group.boxes[size_t(b)]));
    return rects;
}

int64_t CLocMgrBarline::GetMaxOverlap(const TBox& box) const {
    int64_t best = 0;
    for (int i = 0; i < GetCount(); ++i)
        best = std::max(best, OverlapArea(box, GetPageRect(i)));
    for (const TBarlineGroup& group : m_groups)
        for (int b = 0; b < std::clamp(group.count, 0, kGroupCapacity); ++b)
            best = std::max(best, OverlapArea(box, RectFromBox(group.boxes[size_t(b)])));
    return best;
}

void CLocMgrBarline::RemoveAll() {
    CLocMgr::RemoveAll();
    m_candidates.clear();
    m_groups.clear();
}

// Belongs after Finish, which makes the groups, and before ApplyAll, which inserts them; erasing
// keeps their stave order. The arpeggio's right and bottom count as its last column and row, so
// one ending at 210 meets a group starting at 210. Each arpeggio removes at most one group.
void CLocMgrBarline::RemoveArpeggioOverlaps(const CLocArpeggioTable& arpeggios) {
    const int count = std::clamp(arpeggios.GetCount(), 0, CLocArpeggioTable::kCapacity);
    for (int a = 0; a < count; ++a) {
        const TShortRect& arpeggio = arpeggios.GetBox(a);
        const auto meets = [&arpeggio](const TBarlineGroup& group) {
            const TBox& u = group.unionBox;
            return u.y <= arpeggio.bottom && arpeggio.top <= int64_t(u.y) + u.height - 1 &&
                   u.x <= arpeggio.right && arpeggio.left <= int64_t(u.x) + u.width - 1;
        };
        const auto hit = std::find_if(m_groups.begin(), m_groups.end(), meets);
        if (hit != m_groups.end())
            m_groups.erase(hit);
    }
}
