// The follow-ups of the dispatcher stage (S24): once the dispatcher has filed its rests, whole notes and
// key-signature items, the marks that the note stages attached to stems are settled against them. A stem's
// mark word holds one bit per mark in above/below pairs, with the mark's box at the bit's index.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <tuple>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/MarkDetector.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// The rest kinds, in the low four bits of a rest item's value, whose items the follow-ups read.
constexpr int kRestKindMask = 0xF;
constexpr int kEighthRest = 5;
constexpr int kSixteenthRest = 6;

// The stem's articulation bits the follow-ups clear; their mark boxes sit at the bit's index.
constexpr uint32_t kStaccatoBits = MarkDetector::kStaccatoAbove | MarkDetector::kStaccatoBelow;
constexpr int kMarkBoxCount = int(std::tuple_size_v<decltype(CLocStem::markBoxes)>);

// Of two neighbouring stems with the same mark, the pairs of bit and box index compared, in this order.
struct TMarkPair {
    uint32_t bit;
    int index;
};
constexpr std::array<TMarkPair, 12> kNeighbourMarks = {{{0x10, 4},
                                                        {0x20, 5},
                                                        {0x1, 0},
                                                        {0x2, 1},
                                                        {0x4, 2},
                                                        {0x8, 3},
                                                        {0x40, 6},
                                                        {0x80, 7},
                                                        {0x100, 8},
                                                        {0x200, 9},
                                                        {0x400, 10},
                                                        {0x800, 11}}};

// A below-mark of a stem and the above-mark of the next stave's stems that may be the same mark: accent,
// strong accent (against the bowing angle above), mordent, crossed mordent.
struct TStaveMarkPair {
    uint32_t belowBit;
    int belowIndex;
    uint32_t aboveBit;
    int aboveIndex;
};
constexpr std::array<TStaveMarkPair, 4> kStaveMarks = {
    {{0x20, 5, 0x10, 4}, {0x80, 7, 0x1, 0}, {0x2000, 13, 0x1000, 12}, {0x8000, 15, 0x4000, 14}}};

// The bits ResolveMarkConflicts tests against other symbols.
constexpr uint32_t kBowingAngle = MarkDetector::kAngleBowing;             // index 0
constexpr uint32_t kBowingBracket = MarkDetector::kBracketBowing;         // index 1
constexpr uint32_t kFermataAbove = MarkDetector::kFermataAbove;           // index 2
constexpr uint32_t kStrongAccentBelow = MarkDetector::kStrongAccentBelow; // index 7

int BoxIndexOf(uint32_t bit) {
    return std::countr_zero(bit);
}

// The centre of a rectangle's columns and rows, (2 left + width - 1) / 2 and likewise.
int64_t CentreX(const TShortRect& rect) {
    return (2 * int64_t(rect.left) + rect.Width() - 1) / 2;
}
int64_t CentreY(const TShortRect& rect) {
    return (2 * int64_t(rect.top) + rect.Height() - 1) / 2;
}

int64_t SquaredDistance(const TShortRect& a, const TShortRect& b) {
    const int64_t dx = CentreX(a) - CentreX(b);
    const int64_t dy = CentreY(a) - CentreY(b);
    return dx * dx + dy * dy;
}

TPixelRect PixelRectOf(const TShortRect& rect) {
    return TPixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

TShortRect ShortRectOf(const CLocMgr::TLocMgrData& item) {
    TShortRect rect;
    rect.left = ClampToShort(item.left);
    rect.top = ClampToShort(item.top);
    rect.right = ClampToShort(item.right);
    rect.bottom = ClampToShort(item.bottom);
    return rect;
}

// Rectangles that share a pixel or touch (right and bottom exclusive, so a shared edge counts); an empty
// rectangle meets nothing.
bool MeetsWithEdges(const TShortRect& a, const TShortRect& b) {
    return !a.IsEmpty() && !b.IsEmpty() && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
           b.top <= a.bottom;
}

bool ColumnsOverlap(const TShortRect& a, const TShortRect& b) {
    return a.left < b.right && b.left < a.right;
}

} // namespace

void CLocPageHub::AttachRestMarks() {
    try {
        // The rests run by stave and, within a stave, right to left, as the stem table does: one cursor
        // walks the stems once.
        int cursorStave = 0;
        int cursorStem = 0;
        for (int i = 0; i < m_rest.GetCount(); ++i) {
            const CLocMgr::TLocMgrData& item = m_rest.GetItem(i);
            const int kind = item.value & kRestKindMask;
            if ((kind != kEighthRest && kind != kSixteenthRest) || item.stave < cursorStave)
                continue;
            if (item.stave > cursorStave) {
                cursorStave = item.stave;
                cursorStem = 0;
            }
            CLocStave* stave = GetStave(cursorStave);
            if (stave == nullptr)
                continue;
            const int reach = stave->GetParams().GetStaveHeight() / 2;
            const TShortRect area = ShortRectOf(item);
            for (; cursorStem < stave->GetStemCount(); ++cursorStem) {
                CLocStem& stem = stave->GetStem(cursorStem);
                const int x = stem.stemBox.left;
                if (int64_t(x) < int64_t(item.left) - reach)
                    break; // too far left for this rest; the next rest starts here
                if (x < item.left)
                    stem.TrimDots(area); // a dot inside the rest's box is the rest's, not the note's
            }
        }
    } catch (const CLocExc&) {
        // A localiser exception ends the stage.
    }
}

void CLocPageHub::ResolveDotMarks() {
    const int staves = GetStaveCount();
    for (int a = 0; a < staves; ++a) {
        CLocStave& stave = *m_staves[size_t(a)];
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            CLocStem& stem = stave.GetStem(m);
            const uint32_t bit =
                (stem.marks & MarkDetector::kStaccatoAbove) != 0   ? MarkDetector::kStaccatoAbove
                : (stem.marks & MarkDetector::kStaccatoBelow) != 0 ? MarkDetector::kStaccatoBelow
                                                                   : 0;
            if (bit == 0)
                continue;
            const TShortRect box = stem.markBoxes[size_t(BoxIndexOf(bit))];
            // A: how near the mark lies to the stem's own heads.
            int64_t nearestOwnHead = INT32_MAX;
            for (int k = 0; k < std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots); ++k)
                nearestOwnHead =
                    std::min(nearestOwnHead, SquaredDistance(box, stem.notes[size_t(k)].headBox));
            bool lost = false;
            for (int b = std::max(0, a - 1); b <= std::min(staves - 1, a + 1) && !lost; ++b) {
                CLocStave& other = *m_staves[size_t(b)];
                for (int g = 0; g < other.GetStemCount() && !lost; ++g) {
                    CLocStem& owner = other.GetStem(g);
                    for (int k = 0; k < std::clamp(owner.noteCount, 0, CLocStem::kNoteSlots); ++k) {
                        const CLocNote& note = owner.notes[size_t(k)];
                        TShortRect common;
                        if (note.dots != 1 || !TShortRect::Intersect(common, note.dotsBox, box))
                            continue;
                        // B: how near the dot lies to its own head.
                        const int64_t ownDot = SquaredDistance(note.headBox, note.dotsBox);
                        if (ownDot < nearestOwnHead) {
                            // The "staccato" is the note's dot: once gone, it takes nothing from others.
                            stem.marks &= ~kStaccatoBits;
                            lost = true;
                            break;
                        }
                        owner.TrimDots(box);
                    }
                }
            }
        }
    }
}

void CLocPageHub::DropClaimedKeySignatures() {
    try {
        // The items run by stave and right to left within it, as the stem table does.
        int cursorStave = 0;
        int cursorStem = 0;
        for (int i = 0; i < m_keySign.GetCount();) {
            const CLocMgr::TLocMgrData& item = m_keySign.GetItem(i);
            if (item.stave < cursorStave) {
                ++i;
                continue;
            }
            if (item.stave > cursorStave) {
                cursorStave = item.stave;
                cursorStem = 0;
            }
            CLocStave* stave = GetStave(cursorStave);
            if (stave == nullptr) {
                ++i;
                continue;
            }
            const TPixelRect rect{item.left, item.top, item.right, item.bottom};
            bool claimed = false;
            while (cursorStem < stave->GetStemCount()) {
                const CLocStem& stem = stave->GetStem(cursorStem);
                if (stem.box.right < rect.right)
                    break; // wholly left of the item's right edge: the next item starts here
                if (stem.box.left < rect.right && stem.ClaimsKeySignature(rect)) {
                    claimed = true;
                    break; // the next item is asked from the same stem
                }
                ++cursorStem;
            }
            if (claimed)
                m_keySign.RemoveAt(i);
            else
                ++i;
        }
    } catch (const CLocExc&) {
        // A localiser exception ends the stage.
    }
}

const CLocMgr::TLocMgrData* CLocPageHub::FindRestOverlapOfKind5(const TPixelRect& rect) const {
    if (rect.IsEmpty())
        return nullptr;
    for (int i = 0; i < m_rest.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& item = m_rest.GetItem(i);
        if ((item.value & kRestKindMask) != kEighthRest)
            continue;
        if (item.left <= rect.right && rect.left <= item.right && item.top <= rect.bottom &&
            rect.top <= item.bottom)
            return &item;
    }
    return nullptr;
}

void CLocPageHub::ResolveNeighbourMarks(int n, int i, uint32_t bit, int index) {
    CLocStave* stave = GetStave(n);
    if (stave == nullptr || index < 0 || index >= kMarkBoxCount)
        return;
    CLocStem& first = stave->GetStem(i);
    // Above-marks are measured from the stem's top, below-marks from its bottom; indexes 0 and 1 are the
    // two bowings, both above.
    const bool above = index <= 1 || index % 2 == 0;
    const auto distance = [above, index](const CLocStem& stem) {
        const TShortRect& mark = stem.markBoxes[size_t(index)];
        return above ? int64_t(stem.stemBox.top) - mark.top : int64_t(mark.bottom) - stem.stemBox.bottom;
    };
    for (int j = i + 1; j < stave->GetStemCount() && (first.marks & bit) != 0; ++j) {
        CLocStem& second = stave->GetStem(j);
        if (!ColumnsOverlap(first.box, second.box))
            break;
        TShortRect common;
        if ((second.marks & bit) == 0 ||
            !TShortRect::Intersect(common, first.markBoxes[size_t(index)], second.markBoxes[size_t(index)]))
            continue;
        if (distance(first) > distance(second))
            first.marks &= ~bit;
        else
            second.marks &= ~bit;
    }
}

void CLocPageHub::ResolveMarkConflicts() {
    const int staves = GetStaveCount();
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int i = 0; i < stave.GetStemCount(); ++i) {
            CLocStem& stem = stave.GetStem(i);
            if (stem.marks == 0)
                continue;
            const auto markRect = [&stem](uint32_t bit) {
                return PixelRectOf(stem.markBoxes[size_t(BoxIndexOf(bit))]);
            };
            // 1. A bowing bracket that is a guitar diagram's frame or part of a beam.
            if ((stem.marks & kBowingBracket) != 0) {
                TPixelRect guitar = markRect(kBowingBracket);
                TPixelRect beam = markRect(kBowingBracket);
                if (FindGuitarOverlap(guitar) != nullptr || FindBeamOverlap(beam, 0))
                    stem.marks &= ~kBowingBracket;
            }
            // 2. A fermata on a guitar diagram.
            if ((stem.marks & kFermataAbove) != 0) {
                TPixelRect guitar = markRect(kFermataAbove);
                if (FindGuitarOverlap(guitar) != nullptr)
                    stem.marks &= ~kFermataAbove;
            }
            // 3. A bowing angle that is an eighth rest.
            if ((stem.marks & kBowingAngle) != 0 && FindRestOverlapOfKind5(markRect(kBowingAngle)) != nullptr)
                stem.marks &= ~kBowingAngle;
            // 4. The same mark on neighbouring stems.
            for (const TMarkPair& pair : kNeighbourMarks)
                ResolveNeighbourMarks(n, i, pair.bit, pair.index);
            // 5. A strong accent below that is an eighth rest, a dynamic or a pedal mark.
            if ((stem.marks & kStrongAccentBelow) != 0) {
                const TShortRect& mark = stem.markBoxes[size_t(BoxIndexOf(kStrongAccentBelow))];
                TBox box{mark.left, mark.top, mark.Width(), mark.Height()};
                if (FindRestOverlapOfKind5(PixelRectOf(mark)) != nullptr || IsDynamicOrPedal(box))
                    stem.marks &= ~kStrongAccentBelow;
            }
        }
    }
}

void CLocPageHub::ResolveStaveMarks() {
    const int staves = GetStaveCount();
    for (int n = 0; n + 1 < staves; ++n) {
        CLocStave& stave = *m_staves[size_t(n)];
        for (int i = 0; i < stave.GetStemCount(); ++i) {
            CLocStem& stem = stave.GetStem(i);
            if (stem.marks == 0)
                continue;
            for (const TStaveMarkPair& pair : kStaveMarks) {
                if ((stem.marks & pair.belowBit) == 0)
                    continue;
                const TShortRect box = stem.markBoxes[size_t(pair.belowIndex)];
                if (MarkBelongsBelow(box, pair.aboveBit, pair.aboveIndex, n + 1, stem))
                    stem.marks &= ~pair.belowBit;
            }
        }
    }
}

bool CLocPageHub::MarkBelongsBelow(const TShortRect& box, uint32_t aboveBit, int aboveIndex, int following,
                                   const CLocStem& stem) {
    CLocStave* stave = GetStave(following);
    if (stave == nullptr || aboveIndex < 0 || aboveIndex >= kMarkBoxCount)
        return false;
    // The stave's mark tolerance: its height.
    const int64_t tolerance = stave->GetParams().GetStaveHeight();
    const int64_t boxX = CentreX(box);
    const int64_t boxY = CentreY(box);
    const int64_t givenDistance = std::llabs(CentreY(stem.stemBox) - boxY);
    for (int m = 0; m < stave->GetStemCount(); ++m) {
        CLocStem& other = stave->GetStem(m);
        if (std::llabs(CentreX(other.stemBox) - boxX) >= tolerance || (other.marks & aboveBit) == 0)
            continue;
        const TShortRect& mark = other.markBoxes[size_t(aboveIndex)];
        if (MeetsWithEdges(mark, box)) {
            const int64_t ownDistance = std::llabs(CentreY(other.stemBox) - CentreY(mark));
            if (givenDistance >= ownDistance)
                return true;
            other.marks &= ~aboveBit; // the mark is nearer the upper stem: the lower one gives it up
        }
        // The table runs right to left: past twice the tolerance left of the mark nothing more can match.
        if (CentreX(mark) < boxX - 2 * tolerance)
            return false;
    }
    return false;
}
