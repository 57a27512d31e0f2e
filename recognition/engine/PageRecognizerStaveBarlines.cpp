// The stave barline tests of the barline search: whether a run of dark columns in a stave's band is a
// barline (thin, thick or of open width) rather than a stem with its head, a letter or a short stroke.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

struct TStats {
    int min = 0, max = 0, mean = 0;
};

// A stem's end heads beside a stroke, looked for at each outer line of the stave.
constexpr int kEndBandInsideSpacings = 2; // spacings: the band reaches this far inside the outer line...
constexpr int kEndBandOutsideDivisor = 2; // ...and spacing / this outside it (a head on or beyond the line)
constexpr int kEndSideWidthDivisor = 2;   // spacing / this: the side box width, inside a head's width
constexpr int kEndSideGapDivisor = 2;     // unit / this: columns left out beside the stroke (its ragged edge)
constexpr int kEndBandLines = 3;          // lines of the band: the outer line and the two next to it
constexpr int kEndHeadExtraDivisor = 4;   // spacing / this: the darkness beyond those lines that is a head

} // namespace

int CPageRecognizer::TestBarlineInterval(const TColumnIntervalList& list, int k, int j, int m, TBarline& slot,
                                         bool startFlag, bool joinFlag, bool single) {
    TStaveTable& table = *m_staveTable;
    const int current = std::clamp(table.currentStave, 0, TStaveTable::kCapacity - 1);
    const TStave& stave = table.staves[size_t(current)];
    const int W = m_pageBitmap.width, H = m_pageBitmap.height, u = m_unit, dpi = m_resolution;
    const int sp = stave.spacing, bl = stave.lineBandLevel;
    const int x = list.Start(k), len = list.Length(k);
    const bool hasPrevious = k > 2, hasNext = list.Exists(k + 2);
    const int previousEnd = hasPrevious ? list.Start(k - 2) + list.Length(k - 2) : 0;
    const int nextStart = hasNext ? list.Start(k + 2) : W;
    const bool lastInterval = !hasNext;
    std::vector<int16_t> counts(size_t(std::max(W, H)) + 1, 0);

    auto fill = [&](int left, int top, int right, int bottom, int kind) {
        slot.left = ClampToShort(left);
        slot.top = ClampToShort(top);
        slot.right = ClampToShort(right);
        slot.bottom = ClampToShort(bottom);
        slot.kind = int16_t(kind);
        return kind;
    };
    auto clip = [&](int left, int top, int right, int bottom) {
        TShortRect box;
        box.Set(std::max(0, left), std::max(0, top), std::min(W, right), std::min(H, bottom));
        return box;
    };
    // Column projection of a box clipped to the page (all 0 when nothing is left of it).
    auto columns = [&](const TShortRect& box) {
        TStats stats;
        if (!box.IsEmpty())
            m_rle.GetColumnProjection(box, stats.min, stats.max, stats.mean, counts);
        return stats;
    };
    // Whether some row of the box is white across it.
    auto whiteRow = [&](const TShortRect& box) {
        if (box.IsEmpty())
            return true;
        TStats stats;
        m_rle.GetRowProjection(box, stats.min, stats.max, stats.mean, counts);
        return stats.min == 0;
    };

    // The stave's first and last line at the interval.
    TStaveLines lines{};
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    const int y0 = lines.y[0];
    const int yl = lines.y[size_t(std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1)];

    // The window around the interval, between its neighbours.
    int left = std::max(0, x - m / 2);
    if (hasPrevious && previousEnd >= left)
        left = previousEnd;
    int right = std::min({W, x + len + m / 2, nextStart});
    if (left >= right) {
        const int i = u < 2 ? 1 : u / 2;
        const int oldLeft = left;
        left = std::max(0, right - i);
        right = std::min(W, oldLeft + i);
    }
    const TShortRect window = clip(left, y0 - u, right, yl + u);

    // Through probe: a line crossing the whole stave and its margins, far from the stave's start.
    if (x > stave.leftEnd + 4 * m) {
        const TStats inner = columns(clip(left, y0, right, yl));
        const TShortRect outer = clip(left, y0 - m, right, yl + m);
        const TStats through = columns(outer);
        const int h2 = outer.Height();
        if (std::abs(through.max - h2) <= u + u / 2 && std::abs(inner.max - (h2 - 2 * u)) <= u) {
            int runX = 0, runWidth = 0;
            const int kind = ClassifyThroughColumnRun(
                outer, std::max(through.mean, bl + bl / 4), through.max, runX, runWidth,
                std::span<const int16_t>(counts).first(size_t(outer.Width())));
            if (kind != 0) {
                const TBarlineTable& barlines = (*m_barLines)[size_t(current)];
                const bool repeated = j > 1 && std::abs(runX - barlines[j - 1].left) < u;
                return fill(runX, std::max(0, y0 - u), runX + runWidth, std::min(H, yl + u),
                            repeated ? 0 : kind);
            }
        }
    }

    // Main measure: the run of dark columns of the window.
    if (window.IsEmpty() || window.Width() >= 2000)
        return fill(x, window.top, x + len, window.bottom, 0);
    const TStats main = columns(window);
    int level = 2 * bl - bl / 4 + (sp < bl ? u / 2 : 0);
    if (dpi > 192)
        level = std::max(level, 2 * sp);
    int runX = 0, width = 0;
    const std::span<const int16_t> profile = std::span<const int16_t>(counts).first(size_t(window.Width()));
    int kind = single ? ClassifySingleStaveColumnRun(window, level, main.max, main.mean, runX, width, profile)
                      : ClassifyStaveColumnRun(window, level, main.max, main.mean, runX, width, profile);
    if (kind < 0)
        return fill(x, window.top, x + len, window.bottom, 0);
    const int runRight = runX + width;
    fill(runX, std::max(0, y0 - u), runRight, window.top + main.max, kind);
    auto result = [&](int value) {
        slot.kind = int16_t(value);
        return value;
    };

    // Start rules.
    if (!single) {
        if (runX - 4 * u < stave.leftEnd)
            kind = width < std::max(2 * u, bl / 2) ? BarlineKind::Thin : BarlineKind::Thick;
        else if (kind == 0)
            return result(0);
    } else {
        int topX = 0, topY = 0, bottomX = 0, bottomY = 0;
        const TShortRect trace = clip(runX - u, slot.top, runRight + u, yl + u);
        if (!trace.IsEmpty())
            m_rle.TraceVerticalLine(trace, sp / 2, topX, topY, bottomX, bottomY);
        // A stem is as long (three and a half spacings), but it starts or stops inside the stave: a barline
        // reaches both outer lines (a pore at its end may cost it a little).
        if (bottomY - topY < 4 * sp - sp / 2 || topY > y0 + 2 * u || bottomY < yl - 2 * u)
            kind = 0;
        if (runX - 2 * u < stave.leftEnd && width >= 4 * u)
            kind = BarlineKind::Thick;
        else if (kind == 0)
            return result(0);
    }
    if (runX - 2 * u < stave.leftEnd)
        return result(main.max >= bl + 2 * sp ? kind : BarlineKind::Accepted);

    // 1. A barline inside the stave: a thin stroke lighter than the lines with a spacing and a half stays
    //    open, a thick one is dropped.
    if (!single && main.max < bl + sp + sp / 2) {
        if (kind != BarlineKind::Thin)
            return result(0);
        kind = BarlineKind::Accepted;
    }
    // 2. Tall enough, and not in the stave's start: within five spacings of it stand the clef, a brace's end
    //    and the first accidentals of the key, and no measure is that short. (A C clef's thick bar, and the
    //    stems of key flats lined up across the staves of a system, were taken for barlines there.)
    const int wh = window.Height();
    const int fromStart = runX - stave.leftEnd;
    if (main.max < wh / 2 - wh / 8 || (fromStart > sp / 2 && fromStart < 5 * sp))
        return result(0);
    //    And one line from the top line to the bottom line: some column of the run is black over most of
    //    the stave and just inside both outer lines. The stem of a note starts or stops inside the stave (it
    //    is three and a half spacings long), and the stems of two neighbouring key flats reach as high and
    //    as low only together.
    {
        const int span = yl - y0;
        bool crosses = false;
        for (int column = runX; column < runRight && !crosses; ++column) {
            const int16_t* record = m_rle.GetColumnRecord(column);
            crosses = record != nullptr &&
                      CRleImage::CountRecordBlack(y0, yl + 1, record) >= span - span / 7 &&
                      CRleImage::CountRecordBlack(y0 + u, y0 + 2 * u, record) > 0 &&
                      CRleImage::CountRecordBlack(yl - 2 * u, yl - u, record) > 0;
        }
        if (!crosses)
            return result(0);
    }
    // 3. White rows above and below the stave: a barline stops at the outer lines.
    const int r = u > 3 ? u / 2 : 2;
    const bool waiveAbove = !single && startFlag, waiveBelow = !single && joinFlag;
    if (!waiveAbove && !whiteRow(clip(runX - u, y0 - 8 * u, runRight + r, y0 + u)))
        return result(0);
    if (!waiveBelow && !whiteRow(clip(runX - u, yl - u, runRight + r, yl + 8 * u)))
        return result(0);
    if (dpi <= 192)
        return result(kind);
    // 4. Some white in its darkest column just above and just below the stave.
    if (single || (!startFlag && !joinFlag)) {
        const TShortRect above = clip(runX, y0 - u - sp, runRight, y0);
        const TShortRect below = clip(runX, yl, runRight, yl + u + sp);
        if (above.Height() - columns(above).max <= u || below.Height() - columns(below).max <= u)
            return result(0);
    }
    // 5. Sides no darker than the lines (a note head beside a stem is).
    const int sideTop = single ? y0 + u : y0 - (u + 1) / 2, sideBottom = single ? yl - u : yl + (u + 1) / 2;
    const TStats leftSide = columns(clip(runX - 2 * u, sideTop, runX, sideBottom));
    const TStats rightSide = columns(clip(runRight, sideTop, runRight + 2 * u, sideBottom));
    const int ml = leftSide.min, mr = rightSide.min;
    const bool leftCrowded = hasPrevious && x - previousEnd < u + (u + 1) / 2;
    const bool rightCrowded = hasNext && nextStart - (x + len) < u + (u + 1) / 2;
    int leftLimit = single ? bl + bl / 2 : std::max((6 * bl + 3) / 5, (4 * sp + 3) / 5);
    int rightLimit = leftLimit;
    if (!single && leftCrowded)
        leftLimit = std::max(sp, bl);
    if (!single && rightCrowded)
        rightLimit = std::max(sp, bl);
    if (ml > leftLimit || mr > rightLimit)
        return result(0);
    //    Not a stem with note heads at its end on both sides (a chord with a second): at the top or bottom
    //    line, every column beside the stroke on both sides is darker than the lines there by a good part
    //    of a head. The heads sit on opposite sides, so the sides stay alike.
    {
        const int gap = u / kEndSideGapDivisor, sideWidth = std::max(1, sp / kEndSideWidthDivisor);
        const int inside = kEndBandInsideSpacings * sp, outside = sp / kEndBandOutsideDivisor;
        const int headLevel = kEndBandLines * bl / std::max(1, lines.lineCount) + sp / kEndHeadExtraDivisor;
        for (const auto& [top, bottom] :
             {std::pair{y0 - outside, y0 + inside}, std::pair{yl - inside, yl + outside}}) {
            const TShortRect leftBox = clip(runX - gap - sideWidth, top, runX - gap, bottom);
            const TShortRect rightBox = clip(runRight + gap, top, runRight + gap + sideWidth, bottom);
            if (!leftBox.IsEmpty() && !rightBox.IsEmpty() && columns(leftBox).min > headLevel &&
                columns(rightBox).min > headLevel)
                return result(0);
        }
    }
    // 6. Both sides alike.
    const bool leftFree = !hasPrevious || x - previousEnd >= u + u / 2;
    const bool rightNear = hasNext && nextStart - (x + len) < u + u / 2;
    if (single || leftFree) {
        if (!single && rightNear) {
            if (mr < ml && ml - mr < sp && ml - mr >= u)
                return result(0);
        } else {
            int b = (bl < 1 || bl > (sp + 1) / 2) ? 2 * u : (bl + 3) / 5;
            b = std::max(b, u + u / 2);
            const int a = std::abs(ml - mr);
            if (!single && a >= b && std::abs(runX - stave.rightEnd) > u &&
                std::abs(runRight - stave.rightEnd) > u)
                return result(0);
            if (a >= u && std::abs(runRight - stave.rightEnd) <= 2 * u) {
                const TStats stroke = columns(clip(runX - u / 2, y0, runRight + u / 2, yl));
                return result(stroke.max > sp + bl + bl / 2 ? kind : 0);
            }
            if (a >= u && a <= u + u / 2 && std::max(leftSide.max, rightSide.max) < (yl - y0) / 2)
                kind = BarlineKind::Accepted;
            if (a > u + u / 2 && std::max(ml, mr) > bl - a / 4 - u)
                return result(0);
        }
    } else if (ml < mr && mr - ml < sp && mr - ml >= u) {
        return result(0);
    }
    // 7. and 8. Halves: sides that differ need white where the stroke leaves the stave.
    const int middle = (y0 + yl) / 2;
    {
        const int top = std::max(0, y0 - sp), bottom = middle + sp / 2;
        const int a = columns(clip(runX - u, top, runX + 1, bottom)).min;
        const int b = columns(clip(runRight, top, runRight + u + 1, bottom)).min;
        if (std::abs(a - b) > bl / 2 && !whiteRow(clip(runX - u, y0 - sp / 2, runRight + u, y0 + u)))
            return result(0);
    }
    {
        const int top = single ? middle + sp / 2 : middle - sp / 2, bottom = std::min(H, yl + sp);
        const int a = columns(clip(runX - u, top, runX + 1, bottom)).min;
        const int b = columns(clip(runRight, top, runRight + u + 1, bottom)).min;
        if (single) {
            if (std::abs(a - b) > u)
                return result(0);
        } else if (std::abs(a - b) > bl / 2 && !whiteRow(clip(runX - u, yl - u, runRight + u, yl + sp / 2))) {
            return result(0);
        }
    }
    // 9. In both halves of the stave, sides alike and the stroke clearly darker.
    if (single || !(lastInterval && std::abs(runRight - stave.rightEnd) <= u)) {
        for (const auto& [top, bottom] : {std::pair{y0, middle}, std::pair{middle, yl}}) {
            const int a = columns(clip(runX - u, top, runX, bottom)).min;
            const int b = columns(clip(runRight, top, runRight + u, bottom)).min;
            const int stroke = columns(clip(runX, top, runRight, bottom)).max;
            if (std::abs(a - b) > u || stroke - std::max(a, b) < 2 * u)
                return result(0);
        }
    }
    // 10. Quarters at the outer lines: a stroke filling them must still show some spread.
    int kept = 0;
    const int quarter = (yl - y0) / 4;
    for (const auto& [top, bottom] : {std::pair{yl - quarter, yl}, std::pair{y0, y0 + quarter}}) {
        const TShortRect box = clip(runX - u / 2, top - u / 2, runRight + u / 2, bottom + u / 2);
        const TStats stats = columns(box);
        if (box.Height() - stats.max <= 2 * u) {
            if (stats.max - stats.min < u)
                return result(0);
            kept += stats.max - stats.min;
        } else {
            kept += box.Height();
        }
    }
    if (kept < u)
        return result(0);
    return result(kind);
}

int CPageRecognizer::TestStaveBarline(const TColumnIntervalList& list, int k, int j, int m, TBarline& slot,
                                      bool startFlag, bool joinFlag) {
    return TestBarlineInterval(list, k, j, m, slot, startFlag, joinFlag, false);
}

int CPageRecognizer::TestSingleStaveBarline(const TColumnIntervalList& list, int k, int j, int m,
                                            TBarline& slot) {
    return TestBarlineInterval(list, k, j, m, slot, false, false, true);
}
