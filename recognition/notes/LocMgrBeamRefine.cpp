// The eight refinement stages the beam manager runs on its groups after collecting them, with their
// companions.
#include "recognition/notes/LocMgrBeam.h"

#include <algorithm>
#include <cstdint>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// A stem is tried with a group whose line end lies within this share of the stave height H (1/4 H).
constexpr int kCrossingReachPerStaveHeight = 4;
// JoinBrokenStems repairs stems only under groups at least this wide: (5d + 1) / 2, two and a half spacings
// d. A head touching a group this wide counts as the beam's, not a free head.
int MinRepairWidth(int spacing) {
    return (5 * spacing + 1) / 2;
}
// The beam attached to a stem is (th + 2T + 1) / 3 thick: a third of the group's thickness th and two thirds
// of the stave's mean beam thickness T.
int AttachedBeamThickness(int groupThickness, int meanBeamThickness) {
    return (groupThickness + 2 * meanBeamThickness + 1) / 3;
}
// A stem piece joins the repaired stem when its overlap with the head region is at least this share (per
// mille) of the smaller of the two boxes.
constexpr int64_t kFragmentOverlap = 400;
// Neighbouring stem boxes are widened by this many pixels on both sides before the overlap test.
constexpr int kFragmentMargin = 2;
// At most this many stems are collected in one box.
constexpr int kMaxCollectedStems = 15;
// Staves differing in height by a sixth or more (a cue-sized stave) keep their own beam thickness: the
// heights must lie strictly between 5/6 and 7/6 of each other.
constexpr int kHeightLowSixths = 5;
constexpr int kHeightHighSixths = 7;
// A stave's beam thickness takes part in the page's mean when it was measured at least with this weight.
constexpr int kMinThicknessWeight = 2;

TBox BoxOf(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Stave walk (a): the leading filled stave slots.
int StaveCount(const CLocPageHub* hub) {
    return hub ? hub->GetStaveCount() : 0;
}

CLocStaveParams& ParamsOf(CLocPageHub* hub, int stave) {
    CLocStave* record = hub ? hub->GetStave(stave) : nullptr;
    if (!record)
        throw CLocExc_BadNumStave(stave);
    return record->GetParams();
}

} // namespace

// ---- Stage 1: stems reaching a beam without a trace of their own

void CLocMgrBeam::AttachCrossingStems() {
    for (CLocBeamPage& group : m_groups)
        group.tracedCount = group.stemCount;
    CLocPageHub* hub = GetHub();
    const int groupCount = GetGroupCount();
    const int staves = StaveCount(hub);
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = *hub->GetStave(n);
        const CLocStaveParams& params = stave.GetParams();
        const int reach = params.GetStaveHeight() / kCrossingReachPerStaveHeight;
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const TBox stemBox = BoxOf(stave.GetStem(k).stemBox);
            const int64_t stemRight = int64_t(stemBox.x) + stemBox.width;
            for (int i = 0; i < groupCount && i < GetGroupCount(); ++i) {
                CLocBeamPage& group = m_groups[size_t(i)];
                // The groups are ordered by their left ends: none further on reaches back to this stem.
                if (stemRight < int64_t(group.line.x0) - reach)
                    break;
                if (group.ContainsStem(n, k))
                    continue;
                try {
                    int end = 0;
                    if (group.StemMeetsBeam(stemBox, reach, end, params))
                        group.AddStem(n, k, end);
                } catch (const CLocExc&) {
                    // The stem cannot be measured against this group; the next group is tried.
                }
            }
        }
    }
}

// ---- Stage 2: stems broken by their beam

void CLocMgrBeam::JoinBrokenStems() {
    CLocPageHub* hub = GetHub();
    for (int i = 0; i < GetGroupCount(); ++i) {
        int k = 0;
        while (i < GetGroupCount() && k < m_groups[size_t(i)].stemCount) {
            const CLocBeamPage group = m_groups[size_t(i)];
            const TLocBeamStemRef ref = group.stems[size_t(k)];
            ++k;
            try {
                CLocStem& stem = hub->GetStemOfStave(ref.stave, ref.stem);
                if (!stem.endTraces[0].present && !stem.endTraces[1].present)
                    continue;
                CLocStaveParams& params = ParamsOf(hub, ref.stave);
                const int spacing = hub->GetLineSpacing(ref.stave);
                if (group.GetHomeStave() != ref.stave ||
                    int64_t(group.line.x1) - group.line.x0 + 1 < MinRepairWidth(spacing))
                    continue;

                CLocStem copy = stem;
                const TLocBeamTrace& line = group.line;
                const int y = line.GetY((copy.stemBox.left + copy.stemBox.right) / 2);
                if (!copy.AttachBeam(y, line.x0, line.x1,
                                     AttachedBeamThickness(line.thickness, params.GetWeightedSize()),
                                     line.slope, ref.end) ||
                    copy.stemBox.IsEmpty())
                    continue;
                copy.RelocaliseForBeam(params);
                if (HasFreeHead(ref.end, copy, ref.stave))
                    continue;

                TBox region = FindHeadRegion(ref.stave, ref.stem, ref.end == 0);
                if (region.width == 0 || region.height == 0)
                    continue;
                // Pieces were merged and removed: the group's stems are walked again from its first.
                if (MergeStemFragments(ref.stave, ref.stem, region, ref.end))
                    k = 0;
            } catch (const CLocExc&) {
                // A stem that cannot be relocalised stays as it is; the next stem of the group follows.
            }
        }
    }
}

bool CLocMgrBeam::HasFreeHead(int end, const CLocStem& copy, int stave) {
    CLocPageHub* hub = GetHub();
    const int minWidth = MinRepairWidth(hub ? hub->GetLineSpacing(stave) : 0);
    const int count = std::clamp(copy.noteCount, 0, CLocStem::kNoteSlots);
    for (int i = 0; i < count; ++i) {
        const CLocNote& note = copy.notes[size_t(i)];
        if (!note.solid)
            continue;
        // A stem with its beam at the top end carries its heads on the left, one beamed at the bottom on the
        // right.
        if ((end == 0) != (note.leftOfStem != 0))
            continue;
        const TBox headBox = BoxOf(note.headBox);
        TPixelRect rect = headBox.ToRect();
        if (hub && (hub->FindBeamOverlap(rect, minWidth) || hub->IntersectsBeam(headBox, minWidth)))
            continue;
        return true;
    }
    return false;
}

TBox CLocMgrBeam::FindHeadRegion(int stave, int stem, bool towardsBottom) {
    CLocPageHub* hub = GetHub();
    CLocStem& record = hub->GetStemOfStave(stave, stem);
    const TShortRect own = record.stemBox;
    int start = 0, end = 0;
    if (towardsBottom) {
        start = own.top;
        end =
            stave + 1 < StaveCount(hub) ? hub->GetYBetweenStaves(stave, own.left) : hub->GetPageHeight() - 1;
    } else {
        if (stave > 0) {
            start = hub->GetYBetweenStaves(stave - 1, own.left);
        } else {
            // Above the first stave: one stave height above its top line.
            const TStave* lines = ParamsOf(hub, stave).GetStave();
            if (lines) {
                TStaveLines at;
                at.x = own.left;
                InterpolateStaveLines(at, *lines);
                const int count = std::clamp<int>(at.lineCount, 1, TStaveLines::kMaxLines);
                start = std::max<int64_t>(0, 2 * int64_t(at.y[0]) - at.y[size_t(count - 1)]);
            }
        }
        end = own.bottom - 1;
    }
    if (start >= end)
        return TBox{};

    // The copy searches the whole region: the head tries the stem made for its own box are dropped.
    CLocStem copy = record;
    copy.stemBox.Set(own.left, start, own.right, end);
    copy.box = copy.stemBox;
    copy.headTries.Clear();
    copy.RelocaliseForBeam(ParamsOf(hub, stave));

    bool found = false;
    int m = 0;
    const int count = std::clamp(copy.noteCount, 0, CLocStem::kNoteSlots);
    for (int i = 0; i < count; ++i) {
        const CLocNote& note = copy.notes[size_t(i)];
        // Heads below a stem beamed at its top sit left of it; heads above one beamed at its bottom, right.
        if (!note.solid || (note.leftOfStem != 0) != towardsBottom)
            continue;
        const TBox headBox = BoxOf(note.headBox);
        TPixelRect rect = headBox.ToRect();
        if (hub->FindBeamOverlap(rect, 0) || hub->IntersectsBeam(headBox, 0))
            continue;
        const int value = towardsBottom ? note.headBox.bottom - 1 : note.headBox.top;
        if (!found || (towardsBottom ? value < m : value > m))
            m = value;
        found = true;
    }
    if (!found)
        return TBox{};
    if (towardsBottom)
        return TBox{own.left, own.top, own.right - own.left, m - own.top + 1};
    return TBox{own.left, m, own.right - own.left, own.bottom - m};
}

int CLocMgrBeam::CollectStemsInBox(const TBox& box, int stave, std::vector<int>& list) {
    CLocStave* record = GetHub() ? GetHub()->GetStave(stave) : nullptr;
    if (!record)
        return 0;
    TBox region = box;
    int listed = 0;
    for (int k = 0; k < record->GetStemCount(); ++k) {
        TBox s = BoxOf(record->GetStem(k).stemBox);
        s.x -= kFragmentMargin;
        s.width += 2 * kFragmentMargin;
        const bool overlaps = region.x < s.x ? int64_t(s.x) < int64_t(region.x) + region.width
                                             : int64_t(region.x) < int64_t(s.x) + s.width;
        if (!overlaps)
            continue;
        region = UnionBox(region, s);
        if (listed < kMaxCollectedStems) {
            list.push_back(k);
            ++listed;
        }
    }
    return listed;
}

bool CLocMgrBeam::MergeStemFragments(int stave, int stem, TBox& box, int end) {
    CLocPageHub* hub = GetHub();
    std::vector<int> listed;
    CollectStemsInBox(box, stave, listed);
    std::vector<int> taken;
    for (int e : listed) {
        if (e == stem)
            continue;
        const TBox piece = BoxOf(hub->GetStemOfStave(stave, e).stemBox);
        const int64_t overlap = piece.GetOverlapArea(box);
        if (overlap <= 0)
            continue;
        const int64_t smaller =
            std::min(int64_t(box.width) * box.height, int64_t(piece.width) * piece.height);
        if (smaller <= 0 || overlap * 1000 / smaller < kFragmentOverlap)
            continue;
        taken.push_back(e);
        if (end == 0) {
            const int64_t bottom = std::max(int64_t(box.y) + box.height, int64_t(piece.y) + piece.height);
            box.height = int(bottom - box.y);
        } else {
            const int top = std::min(box.y, piece.y);
            box.height = int(int64_t(box.y) + box.height - top);
            box.y = top;
        }
    }

    CLocStem& record = hub->GetStemOfStave(stave, stem);
    record.stemBox = ShortRectFromBox(box);
    record.box = record.stemBox;

    // Highest index first, so that the indexes still to go stay valid.
    std::sort(taken.begin(), taken.end());
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        hub->RemoveStem(stave, *it);
    return !taken.empty();
}

// ---- Stage 3: groups that are pieces of one beam

void CLocMgrBeam::MergeJoinedGroups() {
    for (int i = 0; i + 1 < GetGroupCount(); ++i) {
        int j = i + 1;
        while (j < GetGroupCount()) {
            CLocBeamPage& g = m_groups[size_t(i)];
            const int tol = (3 * g.line.thickness + 1) / 2;
            if (int64_t(g.line.x1) + tol <= m_groups[size_t(j)].line.x0)
                break;
            bool joined = false;
            try {
                const CLocStaveParams& params = GetGroupParams(i);
                const CLocBeamPage& h = m_groups[size_t(j)];
                joined = g.line.TryJoin(h.line, tol, params) || GroupContains(g, h);
            } catch (const CLocExc&) {
                // This pair cannot be compared; the next group is tried.
            }
            if (!joined) {
                ++j;
                continue;
            }
            g.MergeStems(m_groups[size_t(j)]);
            RemoveGroup(j);
            j = i + 1;
        }
    }
}

bool CLocMgrBeam::GroupContains(const CLocBeamPage& g, const CLocBeamPage& h) {
    const TLocBeamTrace& a = g.line;
    const TLocBeamTrace& b = h.line;
    if (b.x0 < a.x0 || b.x1 > a.x1)
        return false;
    const int64_t s = int64_t(a.thickness) + b.thickness;
    if (std::min(a.y0, a.y1) > std::max(b.y0, b.y1) + s || std::min(b.y0, b.y1) > std::max(a.y0, a.y1) + s)
        return false;
    if (TLocBeamTrace::DistanceToLine(b.x0, b.y0, a.x0, a.y0, a.slope) > s ||
        TLocBeamTrace::DistanceToLine(b.x1, b.y1, a.x0, a.y0, a.slope) > s)
        return false;
    if (h.stemCount < 1)
        return false;
    // A stem of the longer beam must stand under the shorter one (within a quarter stave height).
    const int q = (ParamsOf(GetHub(), h.stems[0].stave).GetStaveHeight() + 2) / 4;
    const int count = std::clamp<int>(g.stemCount, 0, CLocBeamPage::kMaxStems);
    for (int k = 0; k < count; ++k) {
        const TShortRect& box = g.GetStemRecord(k).stemBox;
        if (box.left < int64_t(b.x1) + q && box.right > int64_t(b.x0) - q)
            return true;
    }
    return false;
}

// ---- Stage 4: lines cut back to their outer stems

void CLocMgrBeam::TrimToStems() {
    for (CLocBeamPage& group : m_groups) {
        if (group.stemCount < 1)
            continue;
        try {
            int left = group.line.x1, right = group.line.x0;
            const int count = std::min<int>(group.stemCount, CLocBeamPage::kMaxStems);
            for (int k = 0; k < count; ++k) {
                const TShortRect& box = group.GetStemRecord(k).stemBox;
                left = std::min<int>(left, box.left);
                right = std::max<int>(right, box.right);
            }
            // Only shortened, never lengthened.
            left = std::max(left, group.line.x0);
            right = std::min(right, group.line.x1);
            if (left != group.line.x0 || right != group.line.x1)
                group.line.SetEnds(left, right);
        } catch (const CLocExc&) {
            // The group keeps its line.
        }
    }
}

// ---- Stage 5: short or lonely groups go, groups sharing a stem become one

void CLocMgrBeam::DropAndJoinGroups() {
    for (int i = 0; i < GetGroupCount();) {
        bool drop = false;
        try {
            const CLocBeamPage& g = m_groups[size_t(i)];
            const int height = GetGroupParams(i).GetStaveHeight();
            // A group of stems that all traced it may be shorter (a third of H) than one that gathered
            // crossing stems (half of H).
            const int minWidth = g.tracedCount > 1 ? (height + 2) / 3 : (height + 1) / 2;
            drop = g.stemCount <= 1 || int64_t(g.line.x1) - g.line.x0 <= minWidth;
        } catch (const CLocExc&) {
            drop = m_groups[size_t(i)].stemCount <= 1;
        }
        if (drop)
            RemoveGroup(i);
        else
            ++i;
    }

    for (int i = 0; i + 1 < GetGroupCount(); ++i) {
        int j = i + 1;
        while (i + 1 < GetGroupCount() && j < GetGroupCount()) {
            CLocBeamPage& g = m_groups[size_t(i)];
            CLocBeamPage& h = m_groups[size_t(j)];
            if (int64_t(g.line.x1) <= int64_t(h.line.x0) - 2 * int64_t(h.line.thickness))
                break;
            bool absorbedIsFirst = false;
            bool joined = false;
            try {
                joined = JoinOverlapping(g, h, absorbedIsFirst);
            } catch (const CLocExc&) {
                // This pair stays apart.
            }
            if (!joined) {
                ++j;
            } else if (!absorbedIsFirst) {
                RemoveGroup(j);
            } else {
                RemoveGroup(i);
                j = i + 1;
            }
        }
    }
}

bool CLocMgrBeam::JoinOverlapping(CLocBeamPage& g, CLocBeamPage& h, bool& absorbedIsFirst) {
    const int gCount = std::clamp<int>(g.stemCount, 0, CLocBeamPage::kMaxStems);
    const int hCount = std::clamp<int>(h.stemCount, 0, CLocBeamPage::kMaxStems);
    int shared = 0;
    for (int k = 0; k < gCount; ++k) {
        const TLocBeamStemRef& ref = g.stems[size_t(k)];
        if (h.FindStem(ref.stave, ref.stem, ref.end) >= 0)
            ++shared;
    }
    if (shared == 0)
        return false;
    int bottomEnds = 0;
    for (int k = 0; k < gCount; ++k)
        bottomEnds += g.stems[size_t(k)].end == 1 ? 1 : 0;
    for (int k = 0; k < hCount; ++k)
        bottomEnds += h.stems[size_t(k)].end == 1 ? 1 : 0;

    // The outer beam, the line farther from the heads, survives.
    const int yh = TLocBeamTrace::LineYAt(g.line.x0, h.line.x0, h.line.y0, h.line.slope);
    absorbedIsFirst = bottomEnds == 0 ? g.line.y0 > yh : g.line.y0 < yh;
    CLocBeamPage& survivor = absorbedIsFirst ? h : g;
    const CLocBeamPage& other = absorbedIsFirst ? g : h;
    const int otherCount = absorbedIsFirst ? gCount : hCount;
    if (otherCount == shared)
        return true;
    survivor.line.MergeLine(other.line);
    survivor.MergeStems(other);
    ExtendToStems(survivor);
    return true;
}

void CLocMgrBeam::ExtendToStems(CLocBeamPage& g) {
    const int count = std::min<int>(g.stemCount, CLocBeamPage::kMaxStems);
    if (count < 2)
        return;
    int left = 0, right = 0;
    for (int k = 0; k < count; ++k) {
        const TShortRect& box = g.GetStemRecord(k).stemBox;
        left = k == 0 ? box.left : std::min<int>(left, box.left);
        right = k == 0 ? box.right : std::max<int>(right, box.right);
    }
    const int leftY = g.line.GetY(left);
    const int rightY = g.line.GetY(right);
    if (left < g.line.x0)
        g.line.x0 = left, g.line.y0 = leftY;
    if (right > g.line.x1)
        g.line.x1 = right, g.line.y1 = rightY;
}

// ---- Stage 6: one beam thickness for the page

void CLocMgrBeam::UnifyBeamThickness() {
    CLocPageHub* hub = GetHub();
    const int staves = StaveCount(hub);
    if (staves < 1)
        return;
    const int64_t a = hub->GetStave(0)->GetParams().GetStaveHeight();
    for (int n = 1; n < staves; ++n) {
        const int64_t b = hub->GetStave(n)->GetParams().GetStaveHeight();
        const bool alike = (kHeightLowSixths * a + 3) / 6 < b && b < (kHeightHighSixths * a + 3) / 6 &&
                           (kHeightLowSixths * b + 3) / 6 < a && a < (kHeightHighSixths * b + 3) / 6;
        if (!alike)
            return;
    }
    int64_t sum = 0;
    int64_t measured = 0;
    for (int n = 0; n < staves; ++n) {
        const CLocStaveParams& params = hub->GetStave(n)->GetParams();
        if (params.GetWeightedSizeWeight() >= kMinThicknessWeight) {
            sum += params.GetWeightedSize();
            ++measured;
        }
    }
    if (measured == 0)
        return;
    const int mean = int((sum + measured / 2) / measured);
    for (int n = 0; n < staves; ++n)
        hub->GetStave(n)->GetParams().ResetWeightedSize(mean);
}

// ---- Stage 7: beam counts from the page's thickness

void CLocMgrBeam::ReestimateBeamCounts() {
    for (CLocBeamPage& group : m_groups) {
        const int count = std::min<int>(group.stemCount, CLocBeamPage::kMaxStems);
        for (int k = 0; k < count; ++k) {
            try {
                const TLocBeamStemRef& ref = group.stems[size_t(k)];
                group.GetStemRecord(k).ReestimateBeamCount(ParamsOf(GetHub(), ref.stave), ref.end);
            } catch (const CLocExc&) {
                // This stem keeps its count.
            }
        }
    }
}

// ---- Stage 8: every stem takes its group's beam

void CLocMgrBeam::VerifyStems() {
    for (int i = 0; i < GetGroupCount();) {
        CLocBeamPage& group = m_groups[size_t(i)];
        group.SortStems();
        group.line.RecomputeSlope();
        const TLocBeamTrace& line = group.line;
        int k = 0;
        while (k < group.stemCount) {
            bool refused = false;
            try {
                const TLocBeamStemRef ref = group.stems[size_t(k)];
                CLocStem& stem = group.GetStemRecord(k);
                const int meanBeam = ParamsOf(GetHub(), ref.stave).GetWeightedSize();
                const int y = line.GetY((stem.stemBox.left + stem.stemBox.right) / 2);
                refused =
                    !stem.AttachBeam(y, line.x0, line.x1, AttachedBeamThickness(line.thickness, meanBeam),
                                     line.slope, ref.end);
            } catch (const CLocExc&) {
                // The stem stays in the group unverified.
            }
            if (refused)
                group.RemoveStemAt(k);
            else
                ++k;
        }
        if (group.stemCount == 0)
            RemoveGroup(i);
        else
            ++i;
    }
}
