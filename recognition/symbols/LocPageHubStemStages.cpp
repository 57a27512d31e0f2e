// The hub's stem stages: copies of stems that reach into a neighbouring stave (S7), the clean-up of the stems
// against each other and across staves (S18), and the removal of heads that grace notes cover (S21).
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/GraceStemSearch.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {
// Group flags of a stave (the stave table's split word) that the cross-stave walks follow.
constexpr int32_t kBoundAbove = 1;     // bound to the stave above
constexpr int32_t kBoundBelow = 4;     // bound to the stave below
constexpr int32_t kRefusesCopies = 32; // never receives a stem copied down from the stave above
// WhichCopyGoes: two copies' heads overlapping by less than 750 per mille are different heads.
constexpr int kSameHeadPermille = 750;
// A grace item takes a head it overlaps by more than 499 per mille of the smaller box.
constexpr int kGraceCoverPermille = 499;

TBox BoxOfRect(const TShortRect& rect) {
    return TBox{rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height())};
}

bool Meets(const TShortRect& a, const TShortRect& b) {
    TShortRect common;
    return TShortRect::Intersect(common, a, b);
}

// Overlap of a and b per mille of the smaller one's area; 0 when either is empty.
int64_t OverlapPermille(const TShortRect& a, const TShortRect& b) {
    const int64_t smaller = std::min(int64_t(a.Width()) * a.Height(), int64_t(b.Width()) * b.Height());
    TShortRect common;
    if (a.IsEmpty() || b.IsEmpty() || smaller <= 0 || !TShortRect::Intersect(common, a, b))
        return 0;
    return int64_t(common.Width()) * common.Height() * 1000 / smaller;
}

// The record of stave n when the note stages can work on it: set up, with a stave of at least two sections
// and a line spacing above 0. Null otherwise.
CLocStave* NoteStave(const CLocPageHub& hub, int n) {
    if (n < 0 || n >= CLocPageHub::kStaveSlots)
        return nullptr;
    CLocStave* stave = hub.GetStave(n);
    if (stave == nullptr || !stave->GetParams().IsSetUp())
        return nullptr;
    const TStave* lines = stave->GetParams().GetStave();
    if (lines == nullptr || lines->spacing <= 0 || lines->sectionCount <= 1)
        return nullptr;
    return stave;
}

bool IsOssia(const CLocPageHub& hub, int n) {
    const CLocStave* stave = NoteStave(hub, n);
    return stave != nullptr && stave->GetParams().GetStave()->ossiaWord != 0;
}

int32_t GroupFlags(const CLocPageHub& hub, int n) {
    const CLocStave* stave = NoteStave(hub, n);
    return stave != nullptr ? stave->GetParams().GetStave()->splitWord : 0;
}

// The top and bottom line of the stave at column x through its parameters: the top line from its origin and
// slope, the bottom line one stave height below.
std::pair<int, int> LinesAt(const CLocStave& stave, int x) {
    const CLocStaveParams& params = stave.GetParams();
    int x0 = 0, y0 = 0;
    params.GetStaveOrigin(x0, y0);
    const int top = y0 + int((x - x0) * params.GetSlope());
    return {top, top + params.GetStaveHeight()};
}

bool WithinExtent(const CLocStave& stave, const TShortRect& rect) {
    const TStave& lines = *stave.GetParams().GetStave();
    return rect.left >= lines.leftEnd && rect.right - 1 <= lines.rightEnd;
}

// The group shift from stave s: from a stave bound to the one below, up to the first stave of its group;
// -1 when that is stave 0 and bound above itself (nothing is tested).
int GroupShift(const CLocPageHub& hub, int s) {
    if (s <= 0 || (GroupFlags(hub, s) & kBoundBelow) == 0)
        return s;
    int k = s;
    while (k > 0 && (GroupFlags(hub, k) & kBoundAbove) != 0)
        --k;
    if (k == 0 && (GroupFlags(hub, 0) & kBoundAbove) != 0)
        return -1;
    return k;
}

// S7's tests of one stem of stave j against the staves above and below.
class CCrossStaveCopier {
public:
    CCrossStaveCopier(CLocPageHub& hub, int j, CLocStem& stem)
        : m_hub(hub), m_j(j), m_stem(stem), m_own(*NoteStave(hub, j)),
          m_last(std::min(hub.GetCreatedCount(), CLocPageHub::kStaveSlots) - 1) {}

    void Run() {
        const bool ossia = IsOssia(m_hub, m_j);
        if (m_j > 0 && ossia) {
            int k = m_j - 1;
            while (k > 0 && IsOssia(m_hub, k))
                --k;
            const int r = GroupShift(m_hub, k);
            if (r >= 0)
                TestUp(r);
        } else if (m_j > 0) {
            int r = GroupShift(m_hub, m_j - 1);
            if (r >= 0) {
                TestUp(r);
                while (r > 0 && IsOssia(m_hub, r))
                    TestUp(--r);
            }
        }
        if (m_j >= m_last)
            return;
        if (ossia) {
            int k = m_j + 1;
            while (k < m_last && IsOssia(m_hub, k))
                ++k;
            if (!(k == m_last && IsGroupEnd(k)))
                TestDown(k, false);
        } else if (!(m_j + 1 == m_last && IsGroupEnd(m_j + 1))) {
            int r = m_j + 1;
            TestDown(r, true);
            while (r < m_last && IsOssia(m_hub, r))
                TestDown(++r, true);
        }
    }

private:
    bool IsGroupEnd(int k) const {
        const int32_t flags = GroupFlags(m_hub, k);
        return (flags & kBoundBelow) != 0 && (flags & kBoundAbove) != 0;
    }

    // Copies the stem into stave x above when it reaches past the middle between the staves.
    void TestUp(int x) {
        CLocStave* target = NoteStave(m_hub, x);
        if (target == nullptr)
            return;
        const TShortRect& rect = m_stem.stemBox;
        if (IsOssia(m_hub, x))
            return; // an ossia above is passed over and never receives the copy
        const int a = m_own.GetParams().GetStaveHeight();
        const int h = LinesAt(m_own, rect.left).first;
        const int g = LinesAt(*target, rect.left).second;
        const int targetHeight = target->GetParams().GetStaveHeight();
        if (rect.top < (h + g + 1) / 2 && (rect.bottom < h + a / 2 || rect.top < g + targetHeight / 2))
            target->InsertStemOrdered(m_stem);
    }

    // Copies the stem into stave y below when it reaches far enough into the gap.
    void TestDown(int y, bool refuseFlagged) {
        CLocStave* target = NoteStave(m_hub, y);
        if (target == nullptr)
            return;
        const TShortRect& rect = m_stem.stemBox;
        if (IsOssia(m_hub, y) && !WithinExtent(*target, rect))
            return;
        if (refuseFlagged && (GroupFlags(m_hub, y) & kRefusesCopies) != 0)
            return;
        const int a = m_own.GetParams().GetStaveHeight();
        const int g = LinesAt(m_own, rect.left).second;
        const int h = LinesAt(*target, rect.left).first;
        const int targetHeight = target->GetParams().GetStaveHeight();
        if (g + (3 * (h - g) + 5) / 10 < rect.bottom &&
            (g - a / 2 < rect.top || h - targetHeight / 2 < rect.bottom))
            target->InsertStemOrdered(m_stem);
    }

    CLocPageHub& m_hub;
    int m_j;
    CLocStem& m_stem;
    CLocStave& m_own;
    int m_last;
};
} // namespace

// ---- S7

void CLocPageHub::CopyCrossStaveStems() {
    const int created = std::min(m_createdCount, kStaveSlots);
    for (int j = 0; j < created; ++j) {
        CLocStave* stave = NoteStave(*this, j);
        if (stave == nullptr)
            continue;
        for (int m = 0; m < stave->GetStemCount(); ++m) {
            CLocStem& stem = stave->GetStem(m);
            if (stem.crossStave == 0)
                CCrossStaveCopier(*this, j, stem).Run();
        }
    }
}

// ---- S18

void CLocPageHub::CleanUpStems() {
    // 1. Stems without heads go; one that touches no note may be a barline.
    for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
        CLocStave* stave = NoteStave(*this, n);
        if (stave == nullptr)
            continue;
        for (int m = 0; m < stave->GetStemCount();) {
            try {
                const CLocStem& stem = stave->GetStem(m);
                if (stem.noteCount >= 1) {
                    ++m;
                    continue;
                }
                const TBox box = BoxOfRect(stem.stemBox);
                if (!IntersectsNoteBox(box) && !IntersectsNoteHead(box))
                    m_barline.AddCandidate(box);
                RemoveStem(n, m);
            } catch (const CLocExc&) {
                ++m;
            }
        }
    }
    // 2.
    RemoveDuplicateStems();
    // 3. Stems holding two voices are split; the lower part follows its stem in the table.
    for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
        CLocStave* stave = NoteStave(*this, n);
        if (stave == nullptr)
            continue;
        for (int m = 0; m < stave->GetStemCount(); ++m) {
            try {
                CLocStem& stem = stave->GetStem(m);
                if (stave->GetStemCount() >= CLocStave::kStemCapacity || !stem.NeedsSplit(stave->GetParams()))
                    continue;
                CLocStem part;
                part.Init(this, true);
                stem.SplitStem(part);
                stave->InsertStemAt(m + 1, part);
                // Beam groups holding the stem's bottom end now hold the new part.
                m_beam.ShiftStems(n, m, true);
                ++m;
            } catch (const CLocExc&) {
            }
        }
    }
    // 4. and 5.
    ResolveSideMarks();
    ResolveStemPairs();
    // 6.
    if (m_createdCount > 1)
        ResolveCrossStaveStems();
    // 7.
    m_beam.RecheckMinorityStems();
    // 8. The final test of every stem.
    for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
        CLocStave* stave = NoteStave(*this, n);
        if (stave == nullptr)
            continue;
        for (int m = 0; m < stave->GetStemCount();) {
            try {
                if (stave->GetStem(m).CleanStem(stave->GetParams()) == 1) {
                    RemoveStem(n, m);
                    continue;
                }
            } catch (const CLocExc&) {
            }
            ++m;
        }
    }
}

void CLocPageHub::RemoveDuplicateStems() {
    const int count = GetStaveCount();
    for (int i = 0; i + 1 < count; ++i) {
        CLocStave* upper = NoteStave(*this, i);
        CLocStave* lower = NoteStave(*this, i + 1);
        if (upper == nullptr || lower == nullptr)
            continue;
        for (int p = 0; p < upper->GetStemCount();) {
            bool upperGoes = false;
            if (upper->GetStem(p).crossStave != 0) {
                for (int q = 0; q < lower->GetStemCount();) {
                    const int loser = WhichCopyGoes(i, p, i + 1, q);
                    if (loser == i) {
                        RemoveStem(i, p);
                        upperGoes = true;
                        break;
                    }
                    if (loser == i + 1)
                        RemoveStem(i + 1, q);
                    else
                        ++q;
                }
            }
            if (!upperGoes)
                ++p;
        }
    }
}

int CLocPageHub::WhichCopyGoes(int i, int p, int k, int q) {
    CLocStave* staveI = NoteStave(*this, i);
    CLocStave* staveK = NoteStave(*this, k);
    if (staveI == nullptr || staveK == nullptr)
        return -1;
    const CLocStem& first = staveI->GetStem(p);
    const CLocStem& second = staveK->GetStem(q);
    if (first.crossStave == 0 || second.crossStave == 0 || !(first.stemBox == second.stemBox) ||
        first.noteCount != second.noteCount)
        return -1;
    if (first.noteCount == 1 && staveI->BoxTouchesStave(BoxOfRect(first.notes[0].headBox)))
        return k;
    if (second.noteCount == 1 && staveK->BoxTouchesStave(BoxOfRect(second.notes[0].headBox)))
        return i;
    if (!first.rowBox.IsEmpty() && !second.rowBox.IsEmpty()) {
        const bool kTouchesFirst = staveK->BoxTouchesStave(BoxOfRect(first.rowBox));
        const bool iTouchesSecond = staveI->BoxTouchesStave(BoxOfRect(second.rowBox));
        if (kTouchesFirst && !iTouchesSecond)
            return i;
        if (!kTouchesFirst && iTouchesSecond)
            return k;
    }
    const int middle = GetYBetweenStaves(i, first.stemBox.left);
    int above = 0, below = 0;
    const int notes = std::clamp(first.noteCount, 0, CLocStem::kMaxNotes);
    for (int n = 0; n < notes; ++n) {
        const TShortRect& a = first.notes[size_t(n)].headBox;
        const TShortRect& b = second.notes[size_t(n)].headBox;
        if (OverlapPermille(a, b) < kSameHeadPermille) {
            // The copy whose stave finds its head farther goes.
            return staveK->GetVerticalGapToStave(BoxOfRect(b)) < staveI->GetVerticalGapToStave(BoxOfRect(a))
                       ? i
                       : k;
        }
        ((a.top + a.bottom) / 2 > middle ? below : above) += 1;
    }
    return above > below ? k : i;
}

void CLocPageHub::ResolveSideMarks() {
    // side[0]: stems whose flag marker is 0, side[1]: marker 1.
    std::array<int, 2> side{};
    for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            const CLocStem& stem = stave.GetStem(m);
            if (stem.flags > 0)
                side[stem.flagMarker == 1 ? 1 : 0] += 1;
        }
    }
    if (side[0] < 1 || side[1] < 1)
        return;
    const int loser = side[1] < side[0] ? 1 : 0;
    for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            CLocStem& stem = stave.GetStem(m);
            if (stem.flags > 0 && (stem.flagMarker == 1 ? 1 : 0) == loser) {
                stem.flags = 0;
                stem.flagBox = TShortRect{};
            }
        }
    }
}

namespace {
// Each stem takes over the rows of the other as the place of its tenuto marks: marks lying on the other's
// head rows go.
void ExchangeRowMarks(CLocStem& a, CLocStem& b, const CLocStaveParams& paramsA,
                      const CLocStaveParams& paramsB) {
    constexpr uint32_t kTenutoMarks = 0x300;
    if ((a.marks & kTenutoMarks) != 0 && b.rowCount > 0)
        a.ClearMarksOnRows(b.rowBox, paramsA);
    if ((b.marks & kTenutoMarks) != 0 && a.rowCount > 0)
        b.ClearMarksOnRows(a.rowBox, paramsB);
}

// The three pair rules in order; 1 when one decides, with out naming the stem that goes (1: first).
int AskPairRules(CLocStem& first, CLocStem& second, int& out, const CLocStaveParams& params) {
    if (first.TrimByNeighbourAccidentals(second, out, params) == 1)
        return 1;
    if (first.ResolveFlagClash(second, out, params) == 1)
        return 1;
    return first.ResolveSharedHeads(second, out, params);
}
} // namespace

void CLocPageHub::ResolveStemPairs() {
    for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
        CLocStave* stave = NoteStave(*this, n);
        if (stave == nullptr)
            continue;
        const CLocStaveParams& params = stave->GetParams();
        const int height = params.GetStaveHeight();
        for (int i = 0; i < stave->GetStemCount();) {
            bool firstGoes = false;
            try {
                for (int j = i + 1; j < stave->GetStemCount();) {
                    CLocStem& stem = stave->GetStem(i);
                    CLocStem& other = stave->GetStem(j);
                    if (other.box.right - 1 < stem.box.left - height)
                        break;
                    ExchangeRowMarks(stem, other, params, params);
                    if (!Meets(stem.box, other.box)) {
                        ++j;
                        continue;
                    }
                    int out = 0;
                    if (AskPairRules(stem, other, out, params) == 1) {
                        if (out == 1) {
                            RemoveStem(n, i);
                            firstGoes = true;
                            break;
                        }
                        RemoveStem(n, j);
                        continue;
                    }
                    stem.ClearClashingAccidentals(other, params);
                    ++j;
                }
            } catch (const CLocExc&) {
            }
            if (!firstGoes)
                ++i;
        }
    }
}

namespace {
// Which of two copies of one stem keeps it: copy of the lower stave L against the copy of the upper stave U.
// True when L keeps it.
bool LowerStaveKeeps(const CLocStave& upper, const CLocStave& lower, const CLocStem& own,
                     const CLocStem& twin) {
    const int R = LinesAt(upper, own.stemBox.left).second;
    const int T = LinesAt(lower, own.stemBox.left).first;
    const int gap = T - R;
    const int m = lower.GetParams().GetStaveHeight();
    const int c = (own.headsBox.top + own.headsBox.bottom) / 2;
    const int middle = (T + R + 1) / 2;

    // 1. The full rectangle reaching into either stave.
    const int centreX = (own.box.left + own.box.right) / 2;
    const int upperBottom = LinesAt(upper, centreX).second;
    const int lowerTop = LinesAt(lower, centreX).first;
    if (own.box.top < upperBottom || own.box.bottom > lowerTop) {
        const int partAbove = std::max(0, upperBottom - own.box.top);
        const int partBelow = std::max(0, own.box.bottom - lowerTop);
        return partAbove < partBelow;
    }
    // 2. The heads in the top or bottom quarter of the gap.
    if (c < R + gap / 4)
        return false;
    if (c >= T - gap / 4)
        return true;
    // 3. and 4. Without head rows.
    if (own.rowCount == 0)
        return twin.rowCount == 0 && c > middle;
    if (twin.rowCount == 0)
        return true;
    // 5. Both with head rows.
    TShortRect rows;
    TShortRect::Union(rows, own.rowBox, twin.rowBox);
    if (rows.bottom < T - m / 2)
        return false;
    if (R + m / 2 < rows.top || twin.rowBox.top - m / 4 - R >= T - own.rowBox.bottom)
        return true;
    if (T - m / 4 - own.rowBox.bottom < twin.rowBox.top - R && own.stemBox.bottom - R >= (gap + 1) / 2) {
        if (T - (gap + 1) / 2 < own.stemBox.top ||
            (twin.rowBox.bottom + m / 8 < own.rowBox.bottom && middle < c))
            return true;
    }
    if (twin.rowBox.top >= own.rowBox.top - m / 8 || c >= middle) {
        if (own.rowCount == 1 && twin.rowCount == 1)
            return own.headsBox.top - R >= T - own.headsBox.bottom;
        if (twin.rowCount == 1)
            return true;
        // A single row of its own has no spacing to compare.
        if (own.rowCount > 1)
            return own.rowBox.Height() / (own.rowCount - 1) < twin.rowBox.Height() / (twin.rowCount - 1);
    }
    return false;
}
} // namespace

void CLocPageHub::ResolveCrossStaveStems() {
    const int created = std::min(m_createdCount, kStaveSlots);
    for (int n = 1; n < created; ++n) {
        CLocStave* lower = NoteStave(*this, n);
        if (lower == nullptr)
            continue;
        int u = n - 1;
        if (IsOssia(*this, n))
            while (u >= 0 && IsOssia(*this, u))
                --u;
        if (u >= 0 && (GroupFlags(*this, u) & kBoundBelow) != 0)
            while (u >= 0 && (GroupFlags(*this, u) & kBoundAbove) != 0)
                --u;
        CLocStave* upper = NoteStave(*this, u);
        if (u < 0 || upper == nullptr)
            continue;
        try {
            // 1. Copies of one stem in both staves: one stave keeps it with the other's positions.
            int start = 0;
            for (int o = 0; o < lower->GetStemCount();) {
                bool ownGoes = false;
                if (lower->GetStem(o).crossStave != 0) {
                    int a = std::max(0, start - 1);
                    for (; a < upper->GetStemCount();) {
                        CLocStem& own = lower->GetStem(o);
                        CLocStem& twin = upper->GetStem(a);
                        if (twin.stemBox.right < own.stemBox.left)
                            break;
                        if (twin.crossStave == 0 || !Meets(twin.stemBox, own.stemBox)) {
                            ++a;
                            continue;
                        }
                        ExchangeRowMarks(own, twin, lower->GetParams(), upper->GetParams());
                        if (LowerStaveKeeps(*upper, *lower, own, twin)) {
                            own.AdoptTwinNotes(lower->GetParams(), twin, upper->GetParams(), true);
                            RemoveStem(u, a);
                        } else {
                            twin.AdoptTwinNotes(upper->GetParams(), own, lower->GetParams(), false);
                            RemoveStem(n, o);
                            ownGoes = true;
                            break;
                        }
                    }
                    start = a;
                }
                if (!ownGoes)
                    ++o;
            }
            // 2. Stems of the lower stave that duplicate a stem of the upper one go.
            start = 0;
            const CLocStaveParams& params = lower->GetParams();
            for (int q = 0; q < lower->GetStemCount();) {
                bool ownGoes = false;
                int p = std::max(0, start - 2);
                for (; p < upper->GetStemCount();) {
                    CLocStem& own = lower->GetStem(q);
                    CLocStem& other = upper->GetStem(p);
                    if (other.box.right < own.box.left)
                        break;
                    int out = 0;
                    if (own.TrimByNeighbourAccidentals(other, out, params) == 1) {
                        if (out == 1) {
                            ownGoes = true;
                            break;
                        }
                        RemoveStem(u, p);
                        continue;
                    }
                    if (Meets(own.headsBox, other.headsBox) || Meets(own.stemBox, other.headsBox) ||
                        Meets(own.headsBox, other.stemBox)) {
                        ownGoes = true;
                        break;
                    }
                    ++p;
                }
                start = p;
                if (ownGoes)
                    RemoveStem(n, q);
                else
                    ++q;
            }
        } catch (const CLocExc&) {
        }
    }
}

// ---- S21

namespace {
// A stave's median head is measured on at least this many heads.
constexpr size_t kMinHeadsForMedian = 4;

// The median width and height of the ink of the stave's heads; {0, 0} with too few heads to tell.
THeadInk MedianHeadInk(CLocStave& stave) {
    std::vector<int> widths, heights;
    for (int m = 0; m < stave.GetStemCount(); ++m) {
        const CLocStem& stem = stave.GetStem(m);
        for (int k = 0; k < std::clamp(stem.noteCount, 0, CLocStem::kMaxNotes); ++k) {
            const THeadInk ink = stem.MeasureNoteInk(k, stave.GetParams());
            if (ink.width > 0 && ink.height > 0) {
                widths.push_back(ink.width);
                heights.push_back(ink.height);
            }
        }
    }
    if (widths.size() < kMinHeadsForMedian)
        return {};
    const auto median = [](std::vector<int>& values) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    return {median(widths), median(heights)};
}

// The row of the stave's middle line at column x, from the line section that holds x; -1 without lines.
int MiddleLineY(const TStave& stave, int x) {
    const int sections = std::clamp(int(stave.sectionCount), 1, TStave::kMaxSections);
    const TStaveLines* section = &stave.sections[0];
    for (int k = 1; k < sections; ++k)
        if (stave.sections[size_t(k)].x <= x)
            section = &stave.sections[size_t(k)];
    return section->lineCount > 0 ? section->GetLineY(section->lineCount / 2) : -1;
}

// Where the gap after stem ends before the chord next: the left edge of the first barline between them that
// crosses the stave's middle line, else the chord's own left edge.
int GapEndBeforeChord(CLocStave& stave, const CLocStem& stem, const CLocStem& next,
                      const std::vector<TPixelRect>& barlines) {
    int gapEnd = next.box.left;
    const TStave* record = stave.GetParams().GetStave();
    const int middle = record ? MiddleLineY(*record, stem.stemBox.right) : -1;
    if (middle < 0)
        return gapEnd;
    for (const TPixelRect& bar : barlines) {
        if (bar.left >= stem.stemBox.right && bar.right <= next.box.left && bar.top <= middle &&
            bar.bottom > middle)
            gapEnd = std::min(gapEnd, int(bar.left));
    }
    return gapEnd;
}

// The stem of the stave nearest right of stem m (its box starting at or after m's stem); -1 when none.
int NextStemRight(CLocStave& stave, int m) {
    const TShortRect& own = stave.GetStem(m).stemBox;
    int next = -1;
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        const TShortRect& box = stave.GetStem(k).box;
        if (k != m && box.left >= own.right && (next < 0 || box.left < stave.GetStem(next).box.left))
            next = k;
    }
    return next;
}

// Whether the grace item takes note k of the stem: a head it mostly covers, or any head it meets on a stem
// standing inside it. The item found left of a chord spans half an ordinary head width either side of the
// grace stem, so it holds only part of the grace note's own head beside that stem, and the grace note's own
// stem record would otherwise stay as an ordinary note at the grace note's place.
bool GraceItemTakesNote(const TShortRect& area, const CLocStem& stem, int k) {
    const TShortRect& head = stem.notes[size_t(k)].headBox;
    if (OverlapPermille(head, area) > kGraceCoverPermille)
        return true;
    // The stem's columns inside the item, and its middle row: the ends may differ by a row or two from the
    // grace stem the item was cut around.
    const TShortRect& own = stem.stemBox;
    const int middle = (own.top + own.bottom) / 2;
    const bool stemInside = !own.IsEmpty() && own.left >= area.left && own.right <= area.right &&
                            middle >= area.top && middle < area.bottom;
    return stemInside && Meets(head, area);
}
} // namespace

void CLocPageHub::RemoveGraceCoveredStems() {
    try {
        for (int n = 0; n < kStaveSlots && m_staves[size_t(n)]; ++n) {
            CLocStave* stave = NoteStave(*this, n);
            if (stave == nullptr)
                continue;
            for (int m = 0; m < stave->GetStemCount(); ++m) {
                CLocStem scratch;
                scratch.Init(this, true);
                scratch.CopyFrom(stave->GetStem(m));
                if (scratch.FindGraceNote(m_graceNotes, stave->GetParams()) != 1)
                    continue;
                // The walk goes on after the stems at or before m that the items took.
                m -= ApplyGraceItems(n, m);
            }
            ReadSmallChordsAsGrace(n);
        }
    } catch (const CLocExc&) {
    }
}

void CLocPageHub::ReadSmallChordsAsGrace(int n) {
    CLocStave* stave = NoteStave(*this, n);
    if (stave == nullptr)
        return;
    const THeadInk median = MedianHeadInk(*stave);
    const std::vector<TPixelRect> barlines = m_barline.GetPageRects();
    for (int m = 0; m < stave->GetStemCount(); ++m) {
        const int next = NextStemRight(*stave, m);
        const CLocStem* nextStem = next >= 0 ? &stave->GetStem(next) : nullptr;
        const int gapEnd = nextStem ? GapEndBeforeChord(*stave, stave->GetStem(m), *nextStem, barlines) : 0;
        CLocStem scratch;
        scratch.Init(this, true);
        scratch.CopyFrom(stave->GetStem(m));
        if (scratch.FindSmallGraceChord(m_graceNotes, stave->GetParams(), median, nextStem, gapEnd) != 1)
            continue;
        m -= ApplyGraceItems(n, m);
    }
}

int CLocPageHub::ApplyGraceItems(int watchedStave, int watchedStem) {
    int removedUpToWatched = 0;
    for (int g = 0; g < m_graceNotes.GetCount(); ++g) {
        const CLocMgr::TLocMgrData& item = m_graceNotes.GetItem(g);
        CLocStave* stave = NoteStave(*this, item.stave);
        if (stave == nullptr)
            continue;
        TShortRect area;
        area.Set(item.left, item.top, item.right, item.bottom);
        for (int m = 0; m < stave->GetStemCount();) {
            CLocStem& stem = stave->GetStem(m);
            bool removed = false;
            for (int k = std::clamp(stem.noteCount, 0, CLocStem::kMaxNotes) - 1; k >= 0; --k) {
                if (GraceItemTakesNote(area, stem, k)) {
                    stem.RemoveNote(k, true);
                    removed = true;
                }
            }
            if (removed && stem.noteCount < 1) {
                RemoveStem(item.stave, m);
                if (item.stave == watchedStave && m <= watchedStem - removedUpToWatched)
                    ++removedUpToWatched;
                continue;
            }
            if (removed)
                stem.UpdateBox(true);
            ++m;
        }
    }
    return removedUpToWatched;
}
