#include "recognition/symbols/PedalMarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"

namespace {

// "Ped.": the size of its box, in spacings. Some engravings print it larger, up to 4.2 wide and 2.35 high.
constexpr double kPedMinWidth = 2.9;
constexpr double kPedMaxWidth = 4.4;
constexpr double kPedMinHeight = 1.62;
constexpr double kPedMaxHeight = 2.45;
// "Ped.": its widest row (the base line of the letters) is at least this long, in spacings, less the slack.
constexpr double kPedWidestRowSpacings = 1.6;
constexpr int kPedWidestRowSlack = 3; // pixels
// "Ped.": a row within the slack (pixels) of the widest lies in the box's lowest quarter (from this fraction
// of the height down).
constexpr double kPedBaseRowFraction = 0.75;
constexpr int kPedBaseRowSlack = 3;
// "Ped.": the P's stem, in the box's first third, is at least this share of the tallest column: the d's
// ascender of the common engravings stands a little higher than the P.
constexpr double kPedStemShareOfTallest = 0.8;
// "Ped.": no column is taller than this fraction of the box's height; once the letters have ended in a gap,
// what follows (the dot) is at most this many spacings tall.
constexpr double kPedColumnLimitFraction = 0.9;
constexpr double kPedDotLimitSpacings = 0.5;
// "Ped.": below the stem of the P, at most this many spacings of rows are white from the left edge past the
// middle.
constexpr double kPedFootSpacings = 0.2;
// Its walk starts this far down the box (a fraction of the height, integer division).
constexpr int kPedFootWalkStartDivisor = 3;

// A pedal mark in the gap inside a system rests on its stave's top line: its last row at most this far
// above the line, in spacings.
constexpr double kRestingGapSpacings = 0.5;

// Release star: a second reference set, the star whose lowest spoke merges into the top line of the stave
// it rests on; the fit stops above the line and leaves the spoke's tip out. The nearer set counts.
constexpr CSymbol::TReferences kStarOnLineReferences = {263, 13, 11, 1, 0, 0};
// Release star: its smallest width and height, in spacings.
constexpr double kStarMinSize = 0.7;
// Release star: the smallest share of its box that is ink.
constexpr double kStarMinFill = 0.4;
// Release star: a row spanning the whole box lies this near the middle (|h - 2 i|, in spacings).
constexpr double kStarMiddleSpacings = 0.4;
// Release star: no spoke crossing the middle row is longer than this, in spacings.
constexpr double kStarMaxSpokeSpacings = 2.0;

} // namespace

void CPedalSymbol::ApplyAll(CRecogPageResult& pageResult, int cursor) {
    SortItems();
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetItem(i);
        if (i == 0 || item.stave != GetItem(i - 1).stave)
            pageResult.SelectStaveByNumber(cursor, item.stave);
        pageResult.InsertPedalMark(cursor, ResultBox(item), GetPedalKind());
    }
}

int CPedalSymbol::Spacing(int stave) const {
    if (m_staves == nullptr || stave < 0 ||
        stave >= std::clamp<int>(m_staves->staveCount, 0, TStaveTable::kCapacity))
        return 0;
    return m_staves->staves[size_t(stave)].spacing;
}

bool CPedalSymbol::LiesAboveStave(int stave, const TPixelRect& box) const {
    const int centre = int((int64_t(box.left) + box.right) / 2);
    const TStaveLines lines = StaveLinesAt(m_staves->staves[size_t(stave)], centre);
    return box.bottom - 1 < lines.GetLineY(0);
}

bool CPedalSymbol::RestsOnStaveInSystem(int stave, const TPixelRect& box) const {
    const TStave& own = m_staves->staves[size_t(stave)];
    if ((own.systemWord & StaveSystem::PrevInSystem) == 0)
        return false;
    const int centre = int((int64_t(box.left) + box.right) / 2);
    const int topLine = StaveLinesAt(own, centre).GetLineY(0);
    return int64_t(topLine) - (box.bottom - 1) <= kRestingGapSpacings * own.spacing;
}

TPixelRect CPedalSymbol::ClipToPage(const TPixelRect& box) const {
    if (m_rleImage == nullptr)
        return {};
    TPixelRect clipped = box;
    m_rleImage->ClipRectToPage(clipped);
    return clipped.IsEmpty() ? TPixelRect{} : clipped;
}

CPedalPed::CPedalPed(CLocPageHub* hub) : CPedalSymbol(hub, 16532, {278, 167, 25, 13, 0, 5}, 45) {}

int CPedalPed::ClassifyPed(const TPixelRect& given, int stave, const TMarkFeatures& features) {
    const int s = Spacing(stave);
    const TPixelRect box = ClipToPage(given);
    if (s <= 0 || box.IsEmpty())
        return -1;
    const int w = box.Width(), h = box.Height();

    // 1. and 2. Size, then the distance of the invariants.
    if (w < kPedMinWidth * s || w > kPedMaxWidth * s || h < kPedMinHeight * s || h > kPedMaxHeight * s)
        return -1;
    const double d = FeatureDistance(features, m_references);
    if (d > m_limit)
        return -1;

    // 3. A pedal mark stands below the top line of the page's first stave and of its own, or rests on the
    // top line of its own stave in the gap below another stave of its system.
    if (LiesAboveStave(0, box) || (LiesAboveStave(stave, box) && !RestsOnStaveInSystem(stave, box)))
        return -1;

    // 4. and 5. The letters stand on a long base row in the lowest quarter.
    if (std::max(w, h) > int(m_buffer.size()))
        return -1;
    TShortRect rect;
    rect.Set(box.left, box.top, box.right, box.bottom);
    int min = 0, widest = 0, mean = 0;
    m_rleImage->GetRowProjection(rect, min, widest, mean, m_buffer);
    if (widest < kPedWidestRowSpacings * s - kPedWidestRowSlack)
        return -1;
    bool baseRow = false;
    for (int i = int(kPedBaseRowFraction * h); i < h && !baseRow; ++i)
        baseRow = m_buffer[size_t(i)] >= widest - kPedBaseRowSlack;
    if (!baseRow)
        return -1;

    // 6. The P's stem, about as tall as the tallest column, lies in the first third.
    int tallest = 0;
    m_rleImage->GetColumnProjection(rect, min, tallest, mean, m_buffer);
    const double stemFloor = kPedStemShareOfTallest * tallest;
    if (!std::any_of(m_buffer.begin(), m_buffer.begin() + w / 3,
                     [stemFloor](int16_t c) { return c >= stemFloor; }))
        return -1;

    // 7. With gaps between the columns: at most one gap after the last stem, and after a gap beyond the last
    // stem only the dot, short.
    if (min == 0) {
        int limit = int(kPedColumnLimitFraction * h);
        int gaps = 0;
        int lastTallest = -1;
        bool inGap = false;
        for (int i = 0; i < w; ++i) {
            const int count = m_buffer[size_t(i)];
            if (count == tallest) {
                gaps = 0;
                lastTallest = i;
            }
            if (count == 0) {
                if (!inGap && ++gaps >= 2)
                    return -1;
                inGap = true;
                if (lastTallest >= 0 && i > lastTallest)
                    limit = int(kPedDotLimitSpacings * s);
            } else {
                inGap = false;
            }
            if (count > limit)
                return -1;
        }
    }

    // 8. The stem of the P reaches down to the base: the first row white from the left edge past the middle
    // lies near the bottom.
    const int centre = int((int64_t(box.left) + box.right) / 2);
    for (int y = box.top + h / kPedFootWalkStartDivisor; y < box.bottom; ++y) {
        int x = box.left, end = 0;
        if (m_rleImage->GetRowRun(x, end, y) == 1 && end > centre) {
            if (box.bottom - 1 - y > kPedFootSpacings * s)
                return -1;
            break;
        }
    }
    return int(d);
}

CPedalStar::CPedalStar(CLocPageHub* hub) : CPedalSymbol(hub, 16533, {227, 8, 5, 2, 0, 0}, 35) {}

int CPedalStar::Classify(const TPixelRect& given, int stave, const TMarkFeatures& features) {
    const int s = Spacing(stave);
    const TPixelRect box = ClipToPage(given);
    if (s <= 0 || box.IsEmpty())
        return -1;
    const int w = box.Width(), h = box.Height();

    // 1. to 3. Size, the distance of the invariants and a well filled box.
    if (w < kStarMinSize * s || h < kStarMinSize * s)
        return -1;
    const double d =
        std::min(FeatureDistance(features, m_references), FeatureDistance(features, kStarOnLineReferences));
    if (d > m_limit)
        return -1;
    if (double(features.blackCount) < kStarMinFill * double(w) * double(h))
        return -1;

    // 4. Below the top line of the page's first stave.
    if (LiesAboveStave(0, box))
        return -1;

    // 5. Ink on every row; a row spanning the whole box is the star's middle.
    if (h > int(m_buffer.size()))
        return -1;
    TShortRect rect;
    rect.Set(box.left, box.top, box.right, box.bottom);
    int shortest = 0, longest = 0, mean = 0;
    m_rleImage->GetRowProjection(rect, shortest, longest, mean, m_buffer);
    if (shortest == 0)
        return -1;
    if (longest == w)
        for (int i = 0; i < h; ++i)
            if (m_buffer[size_t(i)] == w && std::abs(h - 2 * i) > kStarMiddleSpacings * s)
                return -1;

    // 6. The spokes met on the middle row, from the left edge on, are short.
    const int middle = box.top + h / 2;
    int x = box.left, end = 0;
    if (m_rleImage->GetRowRun(x, end, middle) == 1) {
        x = end;
        if (m_rleImage->GetRowRun(x, end, middle) == 1)
            end = x; // no ink after the gap
    }
    for (int column = std::max(x, box.left); column < std::min(end, box.right); ++column) {
        int y = middle, runEnd = 0;
        m_rleImage->GetColumnRun(column, y, runEnd);
        if (runEnd - y > kStarMaxSpokeSpacings * s)
            return -1;
    }
    return int(d);
}
