// The marks, accidentals and dots of a chord: the articulation marks and the mordent above and below it, the
// accidental in front of every head, the augmentation dots behind the heads, and the settling of these
// against neighbouring symbols.
#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/MarkDetector.h"
#include "recognition/notes/MordentDetector.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Mordent bits: a wave without a crossing stroke above / below, and one with a crossing stroke.
constexpr uint32_t kMordentAbove = 0x1000;
constexpr uint32_t kMordentBelow = 0x2000;
constexpr uint32_t kCrossedMordentAbove = 0x4000;
constexpr uint32_t kCrossedMordentBelow = 0x8000;
constexpr uint32_t kFermataBits = MarkDetector::kFermataAbove | MarkDetector::kFermataBelow;
constexpr uint32_t kTenutoBits = MarkDetector::kTenutoAbove | MarkDetector::kTenutoBelow;
// A mark's box is kept at its bit's index.
constexpr int MarkBoxOf(uint32_t bit) {
    return std::countr_zero(bit);
}

// A stem traced past a gap near its end into a mark: the piece beyond the gap is taken for the mark when it
// reaches at most 2d beyond the gap (d: line spacing), the height of the tallest mark printed at a stem's
// end.
constexpr int kMarkPieceSpacings = 2;

// Tenths of the stave height (rounded) that a head-row box grows up and down before it takes tenuto marks.
constexpr int kRowMarginTenths = 1;

// Dot searches, in head widths W of the chord's kind: the columns searched behind the heads for each dot
// (3W / 2), the gap before the first dot and a dot's smallest size (W / 5), its largest size (3W / 5 + 1).
constexpr int kDotReachNum = 3, kDotReachDen = 2;
constexpr int kDotStepDen = 5;
constexpr int kDotSizeNum = 3, kDotSizeDen = 5;
// A head carries at most three augmentation dots.
constexpr int kMaxDots = 3;
// Heads above this position (beyond the space over the top line) look for dots half a head higher; heads
// below kLowDotPosition (under the bottom line) look lower.
constexpr int kHighDotPosition = 134;
constexpr int kLowDotPosition = 128;
// Loose dots: the region starts W / 10 - 1 right of the head and is (7W + 2) / 4 wide.
constexpr int kLooseDotGapDen = 10;
constexpr int kLooseDotWidthNum = 7, kLooseDotWidthDen = 4;
// Known dots left out of a loose-dot search.
constexpr int kMaxKnownDots = 10;

// The low 16 bits of a dot find hold the dot's rightmost column.
constexpr int kDotEdgeMask = 0xFFFF;

TShortRect Unite(const TShortRect& a, const TShortRect& b) {
    TShortRect out;
    if (!TShortRect::Union(out, a, b))
        return TShortRect{};
    return out;
}

bool Meets(const TShortRect& a, const TShortRect& b) {
    TShortRect common;
    return TShortRect::Intersect(common, a, b);
}

bool Contains(const TShortRect& rect, int x, int y) {
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

TBox BoxOf(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.Width(), rect.Height()};
}

// The part of a outside b when b cuts a off whole along one side; a itself when b leaves more than a
// rectangle of it, empty when b covers it.
TShortRect RectDifference(const TShortRect& a, const TShortRect& b) {
    TShortRect rest = a;
    if (!Meets(a, b))
        return rest;
    if (b.top <= a.top && b.bottom >= a.bottom) {
        if (b.left <= a.left)
            rest.left = std::max(a.left, b.right);
        if (b.right >= a.right)
            rest.right = std::min(a.right, b.left);
    }
    if (b.left <= a.left && b.right >= a.right) {
        if (b.top <= a.top)
            rest.top = std::max(a.top, b.bottom);
        if (b.bottom >= a.bottom)
            rest.bottom = std::min(a.bottom, b.top);
    }
    return rest.IsEmpty() ? TShortRect{} : rest;
}

// The rows a dot search covers beside a head: a head on a line (even position) from a head height above its
// centre to one below; a head in a space its own rows, raised by half a head high up and lowered by half
// its extent low down.
void DotRows(const CLocNote& note, int& top, int& bottom) {
    const TShortRect& head = note.headBox;
    const int centre = (head.top + head.bottom) / 2;
    const int height = head.Height();
    if (note.position % 2 == 0) {
        top = centre - height;
        bottom = centre + height;
        return;
    }
    top = head.top;
    bottom = head.bottom;
    if (note.position > kHighDotPosition)
        top -= height / 2;
    if (note.position < kLowDotPosition)
        bottom += (bottom - top) / 2;
}

// The search for the augmentation dots behind the heads of one chord: the dot finder with the sizes of the
// chord's kind of head and the stave's scratch buffers it projects into (the row projection and the edges).
class CHeadDotSearch {
public:
    CHeadDotSearch(const CRleImage& image, CLocPageHub* hub, const CLocStaveParams& params, int headWidth)
        : m_image(image), m_finder(image, hub), m_reach(headWidth * kDotReachNum / kDotReachDen),
          m_step(int16_t(headWidth / kDotStepDen)),
          m_size(int16_t(headWidth * kDotSizeNum / kDotSizeDen + 1)), m_window(params.GetStaveHeight()),
          m_projection(CLocNote::ProjectionBuffer(params, image, 4)),
          m_edges(CLocNote::ProjectionBuffer(params, image, 5)) {}

    // The gap between the heads and the first dot.
    int Step() const { return m_step; }

    // Up to three dots in the rows top..bottom (bottom exclusive), each searched from the column after the
    // one before (the first from left); a dot the dot network does not confirm ends the search. Answers how
    // many were found, their union in dotsBox.
    int Find(int top, int bottom, int left, TShortRect& dotsBox) {
        dotsBox = TShortRect{};
        int found = 0;
        for (int x = left; found < kMaxDots; ++found) {
            TShortRect searched;
            searched.Set(std::max(x, 0), std::max(top, 0), std::min(x + m_reach, m_image.GetWidth()),
                         std::min(bottom, m_image.GetHeight()));
            if (searched.IsEmpty())
                break;
            TShortRect dot;
            const int edge = m_finder.FindDot(searched, m_projection, m_edges, m_step, m_size, m_step, dot);
            if (edge == 0 || !m_finder.IsDot(BoxOf(dot), m_window))
                break;
            dotsBox = Unite(dotsBox, dot);
            x = (edge & kDotEdgeMask) + 1;
        }
        return found;
    }

private:
    const CRleImage& m_image;
    DotFinder m_finder;
    int m_reach;  // columns searched for each dot
    int m_step;   // gap before the first dot, a dot's smallest size and its margin to the box's right
    int m_size;   // a dot's largest size
    int m_window; // side of the square the dot network is asked about
    std::span<int16_t> m_projection;
    std::span<int16_t> m_edges;
};

// The stem's box for the mark searches: a stem traced past a gap near its end into a mark ends at the gap.
TShortRect MarkedStemBox(const CRleImage& image, const TShortRect& stemBox, const TShortRect& headsBox,
                         int down, int spacing) {
    TShortRect stem = stemBox;
    if (stem.IsEmpty() || headsBox.IsEmpty() || spacing <= 0 || (down != 0 && down != 1))
        return stem;
    // The black run of the stem's middle column from the heads' far edge toward the stem's end.
    const int x = (stem.left + stem.right - 1) / 2;
    const int y = down == 0 ? headsBox.top : headsBox.bottom - 1;
    if (x < 0 || x >= image.GetWidth() || y < 0 || y >= image.GetHeight())
        return stem;
    int start = y, end = 0;
    if (image.GetColumnRun(x, start, end) != 0)
        return stem;
    // The stem's end past a gap, no farther than a mark's reach: the piece beyond the gap is the mark's.
    const int64_t reach = int64_t(kMarkPieceSpacings) * spacing;
    if (down == 0 && start > stem.top && start - stem.top <= reach)
        stem.top = ClampToShort(start);
    else if (down == 1 && end < stem.bottom && stem.bottom - end <= reach)
        stem.bottom = ClampToShort(end);
    return stem;
}

} // namespace

// ---- Marks

bool CLocStem::FindMarks(CLocStaveParams& params) {
    const TStave* stave = params.GetStave();
    CRleImage* image = hub ? hub->GetRleImage() : nullptr;
    marks = 0;
    if (!stave || stave->spacing <= 0 || !image)
        return false;

    // 1. The chord's box and the stave's lines at its centre column. A mark printed close to the stem's end
    //    can be traced as a piece of the stem; the marks are searched from the stem's own end.
    const TShortRect chordBox =
        Unite(headsBox, MarkedStemBox(*image, stemBox, headsBox, down, stave->spacing));
    int firstX = 0, firstY = 0;
    params.GetStaveOrigin(firstX, firstY);
    const int centreX = (chordBox.left + chordBox.right) / 2;
    TMarkSearch search;
    search.chordBox = chordBox;
    search.lineThickness = stave->lineBandLevel;
    search.headWidth = params.GetFirstHeadMean();
    search.staveTop = firstY + int((centreX - firstX) * params.GetSlope());
    search.staveHeight = params.GetStaveHeight();
    search.staveBottom = search.staveTop + search.staveHeight;
    search.stemUp = down == 0;
    search.params = &params;

    // 2. The mark detectors; each found bit keeps its box at the bit's index. The detectors and the mordent
    //    search are timed together for the page's stage clock.
    CSymbolPassTimer timer(hub->GetTrace(), "marks and mordents");
    MarkDetector detector(*image);
    const auto take = [this](uint32_t found, uint32_t firstBit, const TShortRect& first, uint32_t secondBit,
                             const TShortRect& second) {
        for (const auto& [bit, rect] : {std::pair{firstBit, first}, std::pair{secondBit, second}}) {
            if ((found & bit) == 0)
                continue;
            marks |= bit;
            SetMarkBox(MarkBoxOf(bit), rect.left, rect.top, rect.right, rect.bottom);
        }
    };
    TShortRect first, second;
    take(detector.FindFermata(search, first, second), MarkDetector::kFermataAbove, first,
         MarkDetector::kFermataBelow, second);
    if (hub->IsBowings())
        take(detector.FindBowing(search, first, second), MarkDetector::kBracketBowing, first,
             MarkDetector::kAngleBowing, second);
    take(detector.FindAccent(search, first, second), MarkDetector::kAccentAbove, first,
         MarkDetector::kAccentBelow, second);
    take(detector.FindStrongAccent(search, first, second), MarkDetector::kStrongAccentAbove, first,
         MarkDetector::kStrongAccentBelow, second);
    take(detector.FindTenuto(search, first, second), MarkDetector::kTenutoAbove, first,
         MarkDetector::kTenutoBelow, second);
    // A fermata's own dot is no staccato.
    if ((marks & kFermataBits) == 0)
        take(detector.FindStaccato(search, first, second), MarkDetector::kStaccatoAbove, first,
             MarkDetector::kStaccatoBelow, second);

    // 3. One mordent at most, searched from the stem's end when its direction is known.
    MordentDetector mordent(*image, params);
    bool foundMordent = false;
    if (down == 0)
        foundMordent = mordent.FindAtChord(chordBox, stemBox, -1);
    else if (down == 1)
        foundMordent = mordent.FindAtChord(chordBox, stemBox, +1);
    else
        foundMordent = mordent.FindAtBox(chordBox, 0, false);
    if (foundMordent && mordent.GetKind() != MordentDetector::kNothing) {
        const bool crossed = mordent.GetKind() == MordentDetector::kCrossed;
        const uint32_t bit = crossed ? (mordent.IsAbove() ? kCrossedMordentAbove : kCrossedMordentBelow)
                                     : (mordent.IsAbove() ? kMordentAbove : kMordentBelow);
        take(bit, bit, mordent.GetRect(), 0, TShortRect{});
    }
    // 4. The detector's traced strokes go with it.
    mordent.ClearTraced();
    return marks != 0;
}

bool CLocStem::ClearMarksOnRows(const TShortRect& box, const CLocStaveParams& params) {
    if ((marks & kTenutoBits) == 0)
        return false;
    const int margin = (params.GetStaveHeight() * kRowMarginTenths + 5) / 10;
    TShortRect grown;
    grown.Set(box.left, box.top - margin, box.right, box.bottom + margin);
    // A tenuto the stem was traced into lies past the gap at the stem's end: the rows found along the
    // traced stem reach it, but it is no line of the heads.
    TShortRect ownEnd = stemBox;
    const TStave* stave = params.GetStave();
    if (hub && hub->GetRleImage() && stave)
        ownEnd = MarkedStemBox(*hub->GetRleImage(), stemBox, headsBox, down, stave->spacing);
    const auto pastStemEnd = [&](const TShortRect& mark) {
        return (ownEnd.top > stemBox.top && mark.bottom <= ownEnd.top) ||
               (ownEnd.bottom < stemBox.bottom && mark.top >= ownEnd.bottom);
    };
    bool cleared = false;
    for (const uint32_t bit : {MarkDetector::kTenutoBelow, MarkDetector::kTenutoAbove}) {
        const TShortRect& mark = markBoxes[size_t(MarkBoxOf(bit))];
        if ((marks & bit) != 0 && Meets(mark, grown) && !pastStemEnd(mark)) {
            marks &= ~bit;
            cleared = true;
        }
    }
    return cleared;
}

bool CLocStem::FermataContains(const TLocSegment& segment) const {
    // Both ends of the segment inside a fermata's box grown by half its width on each side and half its
    // height above and below.
    for (const uint32_t bit : {MarkDetector::kFermataAbove, MarkDetector::kFermataBelow}) {
        if ((marks & bit) == 0)
            continue;
        const TShortRect& fermata = markBoxes[size_t(MarkBoxOf(bit))];
        TShortRect grown;
        grown.Set(fermata.left - fermata.Width() / 2, fermata.top - fermata.Height() / 2,
                  fermata.right + fermata.Width() / 2, fermata.bottom + fermata.Height() / 2);
        if (Contains(grown, segment.x0, segment.y0) && Contains(grown, segment.x1, segment.y1))
            return true;
    }
    return false;
}

// ---- Accidentals

int CLocStem::FindAccidentals(CLocStaveParams& params, int value) {
    CPageRecognizer* recognizer = hub ? hub->GetOwner() : nullptr;
    if (!recognizer)
        return 0;
    // 1. Every head top first: its box, searched from the stem's left edge for a head right of the stem,
    // and its position, which the search replaces by the accidental's code.
    std::array<CLocNote*, kNoteSlots> heads{};
    std::array<TShortRect, kNoteSlots> boxes{};
    std::array<int, kNoteSlots> codes{};
    int count = 0;
    for (int i = 0; i < kNoteSlots; ++i) {
        CLocNote* note = GetOrderedNote(i);
        if (!note)
            break;
        heads[size_t(count)] = note;
        boxes[size_t(count)] = note->headBox;
        if (note->leftOfStem == 0)
            boxes[size_t(count)].left = stemBox.left;
        codes[size_t(count)] = note->position;
        ++count;
    }
    if (count == 0)
        return 0;
    // 2. The accidental search.
    if (!recognizer->FindHeadAccidentals(std::span(boxes).first(size_t(count)),
                                         std::span(codes).first(size_t(count)), count, params))
        return 0;
    // 3. Every head with a code takes its accidental, and the chord's box widens over it.
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const int code = codes[size_t(i)];
        if (code == 0)
            continue;
        const TShortRect& accidental = boxes[size_t(i)];
        heads[size_t(i)]->SetAccidental(code, accidental, value);
        box.left = std::min(box.left, accidental.left);
        box.top = std::min(box.top, accidental.top);
        box.bottom = std::max(box.bottom, accidental.bottom);
        ++found;
    }
    return found;
}

// ---- Dots

int CLocStem::DotHeadWidth(const CLocStaveParams& params) const {
    return solid != 0 ? params.GetFirstHeadMean() : params.GetSecondHeadMean();
}

void CLocStem::FindDots(CLocStaveParams& params) {
    const TStave* stave = params.GetStave();
    if (!hub || !hub->GetRleImage() || !stave || stave->spacing <= 0)
        return;
    const int headWidth = DotHeadWidth(params);
    if (headWidth / kDotStepDen < 1)
        return;
    // The dots of a head on a line never reach above the dots of the heads over it.
    int clamp = headsBox.top - stave->spacing;
    try {
        CHeadDotSearch search(*hub->GetRleImage(), hub, params, headWidth);
        for (int i = 0; i < kNoteSlots; ++i) {
            CLocNote* note = GetOrderedNote(i);
            if (!note)
                break;
            int top = 0, bottom = 0;
            DotRows(*note, top, bottom);
            if (note->position % 2 == 0) {
                top = std::max(clamp, top);
                bottom = std::max(clamp, bottom);
            }
            TShortRect dotsBox;
            const int found = search.Find(top, bottom, headsBox.right + search.Step(), dotsBox);
            if (found > 0) {
                clamp = dotsBox.bottom;
                note->SetDots(found, dotsBox);
            }
        }
    } catch (const CLocExc&) {
        // The heads keep the dots found so far.
    }
}

void CLocStem::FindLooseDots(CLocStaveParams& params) {
    const TStave* stave = params.GetStave();
    if (!hub || !hub->GetRleImage() || !stave || stave->spacing <= 0)
        return;
    const int headWidth = DotHeadWidth(params);
    if (headWidth <= 0)
        return;
    const DotFinder finder(*hub->GetRleImage(), hub);
    for (int i = 0; i < kNoteSlots; ++i) {
        CLocNote* note = GetOrderedNote(i);
        if (!note)
            break;
        // 1. The region beside the head.
        const TShortRect& head = note->headBox;
        int top = head.top, bottom = head.bottom;
        if (note->position % 2 == 0) {
            top = (head.top + head.bottom) / 2 - head.Height();
            bottom = top + 2 * head.Height() + 1;
        } else {
            if (note->position > kHighDotPosition)
                top -= head.Height() / 2;
            if (note->position < kLowDotPosition)
                bottom += head.Height() / 2;
        }
        const int left = head.right + headWidth / kLooseDotGapDen - 1;
        const int width = (kLooseDotWidthNum * headWidth + 2) / kLooseDotWidthDen;
        TShortRect region;
        region.Set(left, top, left + width, bottom);
        // 2. The dots already known there are left out.
        std::array<TShortRect, kMaxKnownDots> known{};
        const int knownCount = CollectDotBoxes(region, known, params);
        std::array<TBox, kMaxKnownDots> exclusions{};
        for (int k = 0; k < knownCount; ++k)
            exclusions[size_t(k)] = BoxOf(known[size_t(k)]);
        TBox dot;
        finder.FindDotInRegion(dot, BoxOf(region), exclusions.data(), knownCount, params);
        // 3. A dot found goes to its head.
        if (dot.IsEmpty())
            continue;
        const TShortRect dotRect = ShortRectFromBox(dot);
        if (CLocNote* owner = FindDotOwner(dotRect))
            owner->SetDots(1, dotRect);
    }
}

int CLocStem::CollectDotBoxes(const TShortRect& box, std::span<TShortRect> out,
                              const CLocStaveParams& params) const {
    size_t count = 0;
    const auto collect = [&](const CLocStem& stem) {
        for (int n = 0; n < std::clamp(stem.noteCount, 0, kNoteSlots) && count < out.size(); ++n) {
            const CLocNote& note = stem.notes[size_t(n)];
            if (note.dots != 0 && Meets(note.dotsBox, box))
                out[count++] = note.dotsBox;
        }
    };
    bool ownCounted = false;
    if (CLocStave* stave = hub ? hub->FindStaveByParams(&params) : nullptr) {
        for (int m = 0; m < stave->GetStemCount() && count < out.size(); ++m) {
            const CLocStem& stem = stave->GetStem(m);
            ownCounted = ownCounted || &stem == this;
            collect(stem);
        }
    }
    // A stem outside the table (a copy being tested) counts its own dots too.
    if (!ownCounted)
        collect(*this);
    return int(count);
}

CLocNote* CLocStem::FindDotOwner(const TShortRect& box) {
    const int count = std::clamp(noteCount, 0, kNoteSlots);
    for (int n = 0; n < count; ++n) {
        const CLocNote& note = notes[size_t(n)];
        if (note.dots != 0 && Meets(note.headBox, box))
            return nullptr;
    }
    // Centres are compared doubled, so that no half pixel is lost.
    const int64_t cx = int64_t(box.left) + box.right, cy = int64_t(box.top) + box.bottom;
    CLocNote* owner = nullptr;
    int64_t best = 0;
    for (int n = 0; n < count; ++n) {
        CLocNote& note = notes[size_t(n)];
        if (note.dots != 0)
            continue;
        const int64_t dx = int64_t(note.headBox.left) + note.headBox.right - cx;
        const int64_t dy = int64_t(note.headBox.top) + note.headBox.bottom - cy;
        const int64_t distance = dx * dx + dy * dy;
        if (!owner || distance < best) {
            owner = &note;
            best = distance;
        }
    }
    return owner;
}

bool CLocStem::TrimDots(const TShortRect& box) {
    if (dots == 0)
        return false;
    bool changed = false;
    for (int n = 0; n < std::clamp(noteCount, 0, kNoteSlots); ++n) {
        CLocNote& note = notes[size_t(n)];
        TShortRect common;
        if (note.dots == 0 || !TShortRect::Intersect(common, note.dotsBox, box))
            continue;
        const int before = note.dots;
        const TShortRect beforeBox = note.dotsBox;
        if (note.dots == 1 || common.Width() > (3 * note.dotsBox.Width() + 2) / 4) {
            // A single dot, or dots mostly covered, go whole.
            note.SetDots(0, TShortRect{});
        } else {
            // Otherwise the dots that fit in what remains stay: about three half-heights a dot with its gap.
            // Nothing left in height keeps no dot.
            const TShortRect rest = RectDifference(note.dotsBox, box);
            const int w = rest.Width(), h = rest.Height();
            const int halfHeight = (h + 1) / 2;
            const int fitting = rest.IsEmpty() || halfHeight == 0 ? 0 : ((w + h / 4) / halfHeight + 2) / 3;
            if (fitting == 0)
                note.SetDots(0, TShortRect{});
            else
                note.SetDots(std::min(note.dots, fitting), rest);
        }
        changed = changed || note.dots != before || !(note.dotsBox == beforeBox);
    }
    if (changed)
        UpdateDots();
    return changed;
}

bool CLocStem::ClearDotsWithin(const TShortRect& box) {
    bool changed = false;
    for (int n = 0; n < std::clamp(noteCount, 0, kNoteSlots); ++n) {
        CLocNote& note = notes[size_t(n)];
        const TShortRect& dotsBox = note.dotsBox;
        if (note.dots == 0 || dotsBox.left < box.left || dotsBox.top < box.top || dotsBox.right > box.right ||
            dotsBox.bottom > box.bottom)
            continue;
        note.SetDots(0, TShortRect{});
        changed = true;
    }
    if (changed)
        UpdateDots();
    return changed;
}

bool CLocStem::ClaimsKeySignature(const TPixelRect& rect) const {
    if (rect.IsEmpty())
        return false;
    for (int n = 0; n < std::clamp(noteCount, 0, kNoteSlots); ++n) {
        const CLocNote& note = notes[size_t(n)];
        const TShortRect& accidentalBox = note.accidentalBox;
        if (note.accidental == CLocNote::kNoAccidental || accidentalBox.IsEmpty())
            continue;
        if (accidentalBox.left < rect.right && rect.left < accidentalBox.right &&
            accidentalBox.top < rect.bottom && rect.top < accidentalBox.bottom)
            return true;
    }
    return false;
}

// ---- Clashes with other symbols

bool CLocStem::ResolveAccidentalClash(const TClashSymbol& symbol, bool& keepAccidental) {
    keepAccidental = false;
    // A marked symbol counting more than two on a stem of one head always takes the accidental's place.
    const bool symbolWins = symbol.marked && symbol.count > 2 && noteCount < 2;
    bool settled = false;
    for (int n = 0; n < std::clamp(noteCount, 0, kNoteSlots); ++n) {
        CLocNote& note = notes[size_t(n)];
        if (note.accidental == CLocNote::kNoAccidental || !Meets(note.accidentalBox, symbol.box))
            continue;
        const int gap = note.headBox.left - note.accidentalBox.right;
        if (gap < note.headBox.Width() && !symbolWins) {
            keepAccidental = true;
            return true;
        }
        note.ClearAccidental();
        settled = true;
    }
    return settled;
}
