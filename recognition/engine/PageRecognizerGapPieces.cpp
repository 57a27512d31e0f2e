// Gap pieces: the runs of dark columns in the gap between two staves, classed as lines filling the gap
// (barlines running from one stave to the next), short fragments, ragged blobs or nothing.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

int CPageRecognizer::TestGapPiece(const TColumnIntervalList& list, int k, int /*j*/, int sp, TBarline& slot) {
    TStaveTable& table = *m_staveTable;
    const int lower = std::clamp(table.currentStave, 1, TStaveTable::kCapacity - 1);
    const TStave& upperStave = table.staves[size_t(lower - 1)];
    const TStave& lowerStave = table.staves[size_t(lower)];
    const int W = m_pageBitmap.width, H = m_pageBitmap.height, u = m_unit, dpi = m_resolution;
    const int x = list.Start(k), len = list.Length(k);
    const bool hasPrevious = k > 2, hasNext = list.Exists(k + 2);
    const int previousEnd = hasPrevious ? list.Start(k - 2) + list.Length(k - 2) : 0;
    const int nextStart = hasNext ? list.Start(k + 2) : W;

    // 1. and 2. The window: the interval between its neighbours, from the upper stave's last line to the
    //    lower stave's first.
    int left = std::max(0, x - sp / 2);
    if (hasPrevious && previousEnd >= left)
        left = previousEnd;
    int right = std::min({W, x + len + sp / 2, nextStart});
    if (left >= right) {
        const int i = u < 2 ? 1 : u / 2;
        const int oldLeft = left;
        left = std::max(0, right - i);
        right = std::min(W, oldLeft + i);
    }
    TStaveLines above{}, below{};
    above.x = below.x = x;
    InterpolateStaveLines(above, upperStave);
    InterpolateStaveLines(below, lowerStave);
    const int top = above.y[size_t(std::clamp(above.lineCount, 1, TStaveLines::kMaxLines) - 1)] + u;
    const int bottom = below.y[0] - u;
    TShortRect window;
    window.Set(std::max(0, left), std::max(0, top), std::min(W, right), std::min(H, bottom));
    if (window.IsEmpty())
        return 0;

    // 3. An isolated piece must be a barline stroke, not a stem.
    const bool isolated = (!hasPrevious || previousEnd < x - 2) && (!hasNext || nextStart > x + len + 2);
    if (isolated) {
        TShortRect stroke = window;
        if (TestBarlineStroke(lower, stroke, (upperStave.spacing + lowerStave.spacing) / 2) <= 0)
            return 0;
    }
    // 4. A wavy line is no barline.
    std::vector<int16_t> counts(size_t(std::max(W, H)) + 1, 0);
    int min = 0, max = 0, mean = 0;
    m_rle.GetColumnProjection(window, min, max, mean, counts);
    if (IsWavyBarline(window))
        return 0;
    // 5. The slot: the interval over the part of the gap its darkest column fills.
    slot.left = ClampToShort(x);
    slot.top = window.top;
    slot.right = ClampToShort(x + len);
    slot.bottom = ClampToShort(window.top + max);
    // 6. Too light, too even or too short for a barline piece.
    const int h = window.Height();
    if (max < h / 4 || min > max / 2 || (mean > 2 * min && mean > 3 * max / 4) ||
        (dpi > 192 && max < h / 2 + h / 8))
        return 0;
    const int g = u < 2 ? 4 : 2 * u; // the widest thin piece
    auto at = [&](int column) {
        const int i = column - window.left;
        return i >= 0 && i < window.Width() ? int(counts[size_t(i)]) : -1;
    };
    // 8. A tall piece fills the gap: thin, thick or too wide.
    if (h - max < h / 4) {
        int wide = 0;
        for (int c = x + 1; at(c) > max / 2; ++c)
            ++wide;
        for (int c = x; at(c) > max / 2; --c)
            ++wide;
        if (wide <= g)
            return 2;
        return wide > std::max(u, 3) + 2 * g ? 0 : 4;
    }
    // 9. A short piece: how its columns fall off on both sides.
    const int F = max - 2 * u;
    if (F - 2 * u < 2 * u)
        return 0;
    int passed = 0, near = 0, counted = 0;
    for (int direction : {1, -1}) {
        for (int c = direction > 0 ? x + 1 : x;; c += direction) {
            const int v = at(c);
            if (v <= 2 * u)
                break; // also the window's edge
            ++passed;
            if (v > F) {
                ++near;
                ++counted;
            } else if (v > max / 2) {
                ++counted;
            }
        }
    }
    if (passed - near > u)
        return 5;
    if (std::abs(near - counted) + std::abs(counted - passed) + std::abs(near - passed) > 2 * u)
        return 5;
    if (near <= g)
        return counted <= g && passed <= g ? (len > 2 * g ? 3 : 1) : 6;
    if (counted > g && passed > g && near <= 2 * g && counted <= 2 * g && passed <= 2 * g)
        return len > 2 * g ? 3 : 2;
    return 6;
}

void CPageRecognizer::SearchGapPieces(std::span<int16_t> profile) {
    TStaveTable& table = *m_staveTable;
    const int W = m_pageBitmap.width, H = m_pageBitmap.height, u = m_unit, dpi = m_resolution;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    TColumnIntervalList list;
    for (int t = 1; t < count; ++t) {
        TStave& stave = table.staves[size_t(t)];
        TStave& upper = table.staves[size_t(t - 1)];
        if (!(stave.connectionWord & 8))
            continue; // no gap joins it to the stave above
        const int sp = stave.spacing;
        auto lastLine = [](const TStaveLines& s) {
            return s.y[size_t(std::clamp(s.lineCount, 1, TStaveLines::kMaxLines) - 1)];
        };
        // 1. and 2. The gap box, cut to four spacings around its middle when the gap is wide.
        const TShortRect band = StaveBand(stave, false);
        int top = std::max(0, std::min(lastLine(upper.FirstSection()), lastLine(upper.LastSection())) - u);
        int bottom = std::min(H, std::max(stave.FirstSection().y[0], stave.LastSection().y[0]) + u);
        const int distance = std::min(stave.FirstSection().y[0], stave.LastSection().y[0]) -
                             std::max(lastLine(upper.FirstSection()), lastLine(upper.LastSection()));
        if (dpi > 192 && distance > 2 * sp && bottom - top > 4 * sp) {
            top += (bottom - 4 * sp - top) >> 2;
            bottom -= (bottom - 4 * sp - top) >> 2;
        }
        TShortRect gap;
        gap.Set(band.left, top, std::min(W, int(band.right)), bottom);
        if (gap.IsEmpty())
            continue;
        // 3. The runs of dark columns of the gap.
        int min = 0, max = 0, mean = 0;
        m_rle.GetColumnProjection(gap, min, max, mean, profile);
        const int h = gap.Height();
        const int level = dpi > 192 ? h / 2 : (h / 2 + mean) / 2;
        FindColumnIntervals(level, gap, std::span<const int16_t>(profile).first(size_t(gap.Width())), list);
        TBarlineTable& pieces = (*m_spaceBarLines)[size_t(t)];
        table.currentStave = t;
        auto test = [&](int k, TBarline& slot) {
            slot = TBarline{};
            slot.top = gap.top;
            slot.bottom = gap.bottom;
            return TestGapPiece(list, k, pieces.Count() + 1, sp, slot);
        };
        int k = 2;
        // 4. Pieces left of the stave: blocks, or no barlines.
        for (; list.Exists(k) && list.Start(k) + list.Length(k) <= stave.leftEnd - u / 2; k += 2) {
            TBarline slot;
            const int kind = test(k, slot);
            slot.kind = int16_t(kind == 2 || kind == 4 ? BarlineKind::WideBlock : 0);
            pieces.Append(slot);
        }
        // 5. The piece at the stave's start, narrowed onto it.
        if (list.Exists(k) && list.Start(k) <= stave.leftEnd + u) {
            const int w = std::max(6, 2 * u);
            if (list.Length(k) > w) {
                list.words[size_t(k)] = ClampToShort(stave.leftEnd - (w + 1) / 2);
                list.words[size_t(k + 1)] = int16_t(w);
            }
            TBarline slot;
            const int kind = test(k, slot);
            slot.kind = int16_t(kind == 0 ? 1 : kind);
            pieces.Append(slot);
            k += 2;
        }
        // 6. The rest: pieces narrower than a spacing that are barline pieces.
        for (; list.Exists(k); k += 2) {
            if (list.Length(k) >= sp)
                continue;
            TBarline slot;
            const int kind = test(k, slot);
            slot.kind = int16_t(kind);
            if (kind != 0 && slot.left > stave.leftEnd + u)
                pieces.Append(slot);
        }
        // 7. Two pieces or more join the staves through the gap.
        if (pieces.Count() >= 2) {
            upper.gapWord |= 4;
            stave.gapWord |= 8;
        }
    }
    table.currentStave = 0;
}
