// The ossia-stave search: five evenly spaced, nearly solid lines in the band above a measure become a stave
// entry of their own, inserted into the stave table in front of the stave they are printed over.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Spacings: the band's bottom moves up by this much, off the stave's top line and what stands on it.
constexpr int kBandLiftSpacings = 1;
// Tenths of the band's width: a row at least this full of ink is a line.
constexpr int kLineFillTenths = 7;
// Spacings: the fill a line needs, and the width the grown ossia needs, is at least this many spacings.
constexpr int kMinLengthSpacings = 5;
// Spacing divisor: a full row nearer than a quarter spacing to the last line is that line's own thickness.
constexpr int kLineThicknessDivisor = 4;
// Gap divisor: a gap may differ from the gap before it by at most a fifth of that gap.
constexpr int kGapToleranceDivisor = 5;
// Lines of an ossia stave.
constexpr int kOssiaLines = 5;

// Group flags of the stave table: the ossia entry is bound to the stave below it, which in turn is marked
// as carrying an ossia above.
constexpr int32_t kGroupBoundBelow = 4;
constexpr int32_t kGroupOssiaAbove = 8;

// The line rows of the band (relative to its top) from its row projection: the first full row, then each
// full row more than minDistance below the last one recorded, at most kOssiaLines. Answers how many.
int RecordLineRows(std::span<const int16_t> rows, int fill, int minDistance,
                   std::array<int, kOssiaLines>& lines) {
    int count = 0;
    for (int y = 0; y < int(rows.size()) && count < kOssiaLines; ++y) {
        if (rows[size_t(y)] < fill)
            continue;
        if (count == 0 || y - lines[size_t(count - 1)] > minDistance)
            lines[size_t(count++)] = y;
    }
    return count;
}

// True when every gap between the lines differs from the gap before it by at most a fifth of that gap.
bool EvenlySpaced(const std::array<int, kOssiaLines>& lines) {
    for (int i = 2; i < kOssiaLines; ++i) {
        const int before = lines[size_t(i - 1)] - lines[size_t(i - 2)];
        const int gap = lines[size_t(i)] - lines[size_t(i - 1)];
        if (int64_t(kGapToleranceDivisor) * std::abs(gap - before) > before)
            return false;
    }
    return true;
}

// True when column x of the page holds no ink from row top to row bottom (both included).
bool ColumnIsWhite(const CRleImage& rle, int x, int top, int bottom) {
    int y = top, end = 0;
    return rle.GetColumnRun(x, y, end) == 1 && y <= top && end > bottom;
}

} // namespace

bool CLocPageHub::FindOssiaStave(const TShortRect& band, int stave, int& lastX, TStaveTable& table,
                                 std::span<int16_t> rowBuffer) const {
    const int count = std::clamp(int(table.staveCount), 0, TStaveTable::kCapacity);
    // A full table takes no further entry, so nothing is looked for.
    if (m_rleImage == nullptr || stave < 0 || stave >= count || count >= TStaveTable::kCapacity)
        return false;
    const TStave& own = table.staves[size_t(stave)];
    const int s = own.spacing;
    if (s <= 0)
        return false;

    // 1. The band, clipped to the page, ends one spacing higher.
    TShortRect area = band;
    area.bottom = ClampToShort(int64_t(area.bottom) - int64_t(kBandLiftSpacings) * s);
    m_rleImage->ClipShortRectToPage(area);
    if (area.IsEmpty() || size_t(area.Height()) > rowBuffer.size())
        return false;

    // 2. A band too narrow for a line of five spacings, or without a full row, holds no ossia.
    const int64_t fill = int64_t(area.Width()) * kLineFillTenths / 10;
    if (fill < int64_t(kMinLengthSpacings) * s)
        return false;
    const std::span<int16_t> rows = rowBuffer.first(size_t(area.Height()));
    int min = 0, max = 0, mean = 0;
    m_rleImage->GetRowProjection(area, min, max, mean, rows);
    if (max < fill)
        return false;

    // 3. and 4. Five line rows, evenly spaced. Four lines are no ossia: the gap test needs the fifth.
    std::array<int, kOssiaLines> lines{};
    if (RecordLineRows(rows, int(fill), s / kLineThicknessDivisor, lines) < kOssiaLines ||
        !EvenlySpaced(lines))
        return false;

    // 5. The box from the first line to the last, grown sideways while the column beside it holds ink.
    const int top = area.top + lines[0];
    const int bottom = area.top + lines[kOssiaLines - 1];
    const int width = m_rleImage->GetWidth();
    int left = area.left;
    int right = area.right; // first column after the box
    while (right < width && !ColumnIsWhite(*m_rleImage, right, top, bottom))
        ++right;
    while (left > 0 && !ColumnIsWhite(*m_rleImage, left - 1, top, bottom))
        --left;
    if (int64_t(right) - left < int64_t(kMinLengthSpacings) * s)
        return false;

    // 6. The next band of this stave starts after the ossia.
    lastX = right;

    // 7. The new entry goes in front of the stave, which moves one place down with everything after it.
    std::copy_backward(table.staves.begin() + stave, table.staves.begin() + count,
                       table.staves.begin() + count + 1);
    table.staveCount = count + 1;
    TStave& ossia = table.staves[size_t(stave)];
    TStave& below = table.staves[size_t(stave + 1)];
    ossia.ossiaWord = 1;
    ossia.splitWord |= kGroupBoundBelow;
    below.splitWord |= kGroupOssiaAbove;
    ossia.leftEnd = left;
    ossia.rightEnd = right;
    ossia.spacing = lines[kOssiaLines - 1] - lines[kOssiaLines - 2];
    ossia.sectionCount = 2;
    for (int k = 0; k < 2; ++k) {
        TStaveLines& section = ossia.sections[size_t(k)];
        section = TStaveLines{};
        section.x = k == 0 ? left : right;
        section.lineCount = kOssiaLines;
        for (int i = 0; i < kOssiaLines; ++i)
            section.y[size_t(i)] = top + (lines[size_t(i)] - lines[0]);
    }
    return true;
}
