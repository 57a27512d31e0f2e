// System barline verification: every merged system barline checked on every stave of its system, appended to
// all their tables when the system confirms it, and the links between staves that the barlines contradict
// cut.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

struct TStats {
    int min = 0, max = 0, mean = 0, height = 0;
};

int LastLine(const TStaveLines& lines) {
    return lines.y[size_t(std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1)];
}

int EndOffsetAt(const TStave& stave, int x) {
    const int length = stave.rightEnd - stave.leftEnd;
    if (length == 0)
        return 0;
    const int64_t shift = int64_t(stave.leftOffset) * std::max(0, stave.rightEnd - x) +
                          int64_t(stave.rightOffset) * std::max(0, x - stave.leftEnd);
    return int(shift / length);
}

int SkewShift(int g, int dy) {
    return g == 0 ? 0 : (std::abs(g >> 1) + dy) / g;
}

} // namespace

// Projections of boxes clipped to the page, as the verification reads them.
class CPageRecognizer::CBoxProbe {
public:
    explicit CBoxProbe(const CPageRecognizer& recognizer)
        : m_recognizer(recognizer),
          m_counts(size_t(std::max<int>(recognizer.m_pageBitmap.width, recognizer.m_pageBitmap.height)) + 1,
                   0) {}

    TShortRect Clip(int left, int top, int right, int bottom) const {
        TShortRect box;
        box.Set(std::max(0, left), std::max(0, top), std::min<int>(m_recognizer.m_pageBitmap.width, right),
                std::min<int>(m_recognizer.m_pageBitmap.height, bottom));
        return box;
    }
    TStats Columns(int left, int top, int right, int bottom) {
        return Columns(Clip(left, top, right, bottom));
    }
    TStats Columns(const TShortRect& box) {
        TStats stats;
        stats.height = std::max<int>(box.Height(), 0);
        if (!box.IsEmpty())
            m_recognizer.m_rle.GetColumnProjection(box, stats.min, stats.max, stats.mean, m_counts);
        return stats;
    }
    // Whether some row of the box is white across it (true for a box with nothing of the page in it).
    bool WhiteRow(int left, int top, int right, int bottom) {
        const TShortRect box = Clip(left, top, right, bottom);
        if (box.IsEmpty())
            return true;
        TStats stats;
        m_recognizer.m_rle.GetRowProjection(box, stats.min, stats.max, stats.mean, m_counts);
        return stats.min == 0;
    }
    // Rows of the box with no black in them (0 for a box with nothing of the page in it).
    int CountWhiteRows(int left, int top, int right, int bottom) {
        const TShortRect box = Clip(left, top, right, bottom);
        if (box.IsEmpty())
            return 0;
        TStats stats;
        m_recognizer.m_rle.GetRowProjection(box, stats.min, stats.max, stats.mean, m_counts);
        const auto rows = std::span<const int16_t>(m_counts).first(size_t(box.Height()));
        return int(std::count(rows.begin(), rows.end(), int16_t(0)));
    }
    std::span<const int16_t> Counts(const TShortRect& box) const {
        return std::span<const int16_t>(m_counts).first(size_t(std::max<int>(box.Width(), 0)));
    }

private:
    const CPageRecognizer& m_recognizer;
    std::vector<int16_t> m_counts;
};

int CPageRecognizer::CompareStrokeSides(int staveIndex, const TShortRect& box, int spacing) const {
    const TStave& stave = m_staveTable->staves[size_t(std::clamp(staveIndex, 0, TStaveTable::kCapacity - 1))];
    const int u = m_unit, w = stave.lineBandLevel, c = spacing;
    const int L = box.left, T = box.top, Rt = box.right, B = box.bottom;
    CBoxProbe probe(*this);
    const int mL = probe.Columns(L - 2 * u, T + u, L + 1, B - u).min;
    const int mR = probe.Columns(Rt, T + u, Rt + 2 * u + 1, B - u).min;
    const int difference = std::abs(mL - mR);
    if (w < std::max(mL, mR)) {
        if (std::max(mL, mR) < w + (w + 1) / 2)
            return -2;
        if (difference < u)
            return -1;
    }
    if (difference >= u) {
        if (std::abs(Rt - stave.rightEnd) < 2 * u)
            return probe.Columns(L - u / 2, T, Rt + u / 2, B).max > w + w / 2 + c ? 1 : 0;
        if (difference > u + u / 2 && std::max(mL, mR) > w - difference / 4 - u)
            return 0;
    }
    const int middle = (T + B) / 2;
    // Upper half: light sides alike and a dark stroke.
    {
        const int left = probe.Columns(L - u, T, L + 1, middle).min;
        const int right = probe.Columns(Rt, T, Rt + u + 1, middle).min;
        const int stroke = probe.Columns(L, T, Rt + 1, middle).max;
        const int sides = std::abs(left - right);
        if (sides > 3 * u)
            return 0;
        if (sides > 2 * u &&
            std::abs(probe.Columns(L - u / 2, T - 2 * u, Rt + u / 2, B + 2 * u).max - 4 * stave.spacing) > u)
            return 0;
        if (stroke - std::max(left, right) < 2 * u)
            return 0;
    }
    // Lower half.
    const int left = probe.Columns(L - u, middle, L + 1, B).min;
    const int right = probe.Columns(Rt, middle, Rt + u + 1, B).min;
    const int stroke = probe.Columns(L, middle, Rt + 1, B).max;
    if (std::abs(left - right) > w / 2)
        return 0;
    return stroke - std::max(left, right) > w / 2 ? 1 : 0;
}

int CPageRecognizer::TestBarlineNotStem(int staveIndex, const TShortRect& box, int level) const {
    const TStave& stave = m_staveTable->staves[size_t(std::clamp(staveIndex, 0, TStaveTable::kCapacity - 1))];
    const int u = m_unit, sp = stave.spacing, bl = stave.lineBandLevel, H = m_pageBitmap.height;
    const int L = box.left, T = box.top, Rt = box.right, B = box.bottom;
    CBoxProbe probe(*this);
    // 1. White rows near both ends of the stroke.
    const int r = u > 3 ? u / 2 : 2;
    if (!probe.WhiteRow(L - u, T - 8 * u, Rt + r, T + u) || !probe.WhiteRow(L - u, B - u, Rt + r, B + 8 * u))
        return -1;
    if (m_resolution <= 192)
        return 1;
    // 3. Some white in the stroke's columns just beyond both outer lines.
    const TStats above = probe.Columns(L, T - u - sp, Rt, T);
    const TStats below = probe.Columns(L, B, Rt, std::min(H, B + u + sp));
    if (std::min(above.height - above.max, below.height - below.max) <= u)
        return 0;
    // 4. The sides of the stroke.
    const int sides = CompareStrokeSides(staveIndex, box, level);
    if (sides <= 0)
        return 0;
    // 5. and 6. Halves whose sides differ need white where the stroke leaves the stave.
    const int middle = (T + B) / 2;
    {
        const int a = probe.Columns(L - u, T - sp, L + 1, middle + sp / 2).min;
        const int b = probe.Columns(Rt, T - sp, Rt + u + 1, middle + sp / 2).min;
        if (std::abs(a - b) > bl + bl / 2 && !probe.WhiteRow(L - u, T - sp / 2, Rt + u, T + u))
            return 0;
    }
    {
        const int a = probe.Columns(L - u, middle + sp / 2, L + 1, std::min(H, B + sp)).min;
        const int b = probe.Columns(Rt, middle + sp / 2, Rt + u + 1, std::min(H, B + sp)).min;
        if (std::abs(a - b) > u && !probe.WhiteRow(L - u, B, Rt + u, B + sp))
            return 0;
    }
    // 7. Quarters at the ends of the stroke.
    int kept = 0;
    const int quarter = (B - T) / 4;
    for (const auto& [top, bottom] : {std::pair{B - quarter, B}, std::pair{T, T + quarter}}) {
        const TStats stats = probe.Columns(L - u / 2, top - u / 2, Rt + u / 2, bottom + u / 2);
        if (stats.height - stats.max <= 2 * u) {
            if (stats.max - stats.min < u)
                return 0;
            kept += stats.max - stats.min;
        } else {
            kept += stats.height;
        }
    }
    return kept < u ? 0 : sides;
}

int CPageRecognizer::TestBarlineStopsAtTop(const TShortRect& box) const {
    const TStave& stave = m_staveTable->Current();
    const int u = m_unit, sp = stave.spacing;
    const int L = box.left, T = box.top, Rt = box.right, B = box.bottom;
    CBoxProbe probe(*this);
    if (m_resolution <= 192) {
        const bool white = probe.WhiteRow(L - sp, T - 2 * u, Rt + sp, T);
        const TStats up = probe.Columns(L - u, T - 2 * sp - u, Rt + u, T - u);
        return !white && up.max > up.height / 4 ? 0 : 1;
    }
    // 1. and 2. A line running far up must be the joined stave's barline, or reach on through this stave.
    bool farUp = true;
    for (const auto& [top, bottom] :
         {std::pair{T - sp, T}, std::pair{T - 2 * sp - u, T - u}, std::pair{T - 4 * sp - u, T - u}}) {
        const TStats band = probe.Columns(L - u, top, Rt + u, bottom);
        if (band.max <= band.height / 2) {
            farUp = false;
            break;
        }
    }
    if (farUp && !probe.WhiteRow(L - sp, T - 2 * u, Rt + sp, T + 2 * u)) {
        const TStats through = probe.Columns(L - u, T - u, Rt + u, B + 4 * sp);
        return through.max >= through.height - through.height / 16 ? 1 : 0;
    }
    // 3. Not joined to the stave below: it stops at the top line.
    if (!(stave.gapWord & 4))
        return 1;
    // 4. and 5. Joined below: it continues down, or stands like a barline with sides alike.
    const TStats down = probe.Columns(L - u, T + sp, Rt + u, B + 3 * sp);
    if (down.max >= down.height - (down.height + 4) / 8 - (down.height + 2) / 4)
        return 1;
    const int left = probe.Columns(L - 2 * u, T - sp / 2, (L + Rt) / 2, B + sp / 2).min;
    const int right = probe.Columns((L + Rt) / 2, T - sp / 2, Rt + 2 * u, B + sp / 2).min;
    if (std::abs(left - right) <= 4 * u) {
        const TStats through = probe.Columns(L - u, T - u, Rt + u, B + 4 * sp);
        return through.max >= through.height - through.height / 16 ? 1 : 0;
    }
    return 0;
}

int CPageRecognizer::TestBarlineStopsAtBottom(const TShortRect& box) const {
    const TStave& stave = m_staveTable->Current();
    const int u = m_unit, sp = stave.spacing;
    const int L = box.left, T = box.top, Rt = box.right, B = box.bottom;
    CBoxProbe probe(*this);
    if (m_resolution <= 192) {
        const bool white = probe.WhiteRow(L - sp, B + u, Rt + sp, B + 2 * u);
        const TStats down = probe.Columns(L - u, B + u, Rt + u, B + 2 * sp + u);
        return !white && down.max > down.height / 4 ? 0 : 1;
    }
    // 1. How far down the line runs.
    TStats band = probe.Columns(L - u, B, Rt + u, B + sp);
    if (band.max > band.height / 2) {
        band = probe.Columns(L - u, B + u, Rt + u, B + u + 2 * sp);
        if (band.max > band.height / 2)
            band = probe.Columns(L - u, B + u, Rt + u, B + u + 4 * sp);
    }
    int r = band.max <= band.height / 2 ? 1 : 0;
    // 2. and 3. It stops at the bottom line: joined above, it must come from the stave above.
    if ((stave.gapWord & 8) && r == 1) {
        const TStats up = probe.Columns(L - 2 * u, T - 3 * sp, Rt + u, B - sp);
        r = up.max >= up.height - (up.height + 4) / 8 - (up.height + 2) / 4 ? 1 : 0;
        if (r == 1)
            return 1;
    } else if (r == 1) {
        return 1;
    }
    // 4. Otherwise it must reach on from high above.
    const TStats through = probe.Columns(L - u, T - 4 * sp, Rt + u, B + u);
    return through.max < through.height - through.height / 16 && r == 0 ? 0 : 1;
}

bool CPageRecognizer::CrossesJoinedGaps(int first, int end, std::span<const TBarline> slots) const {
    const TStaveTable& table = *m_staveTable;
    const int u = std::max(1, m_unit);
    CBoxProbe probe(*this);
    for (int s = first; s + 1 < end && size_t(s + 1 - first) < slots.size(); ++s) {
        const TBarline& upper = slots[size_t(s - first)];
        const TBarline& lower = slots[size_t(s + 1 - first)];
        // Only a gap the staves are joined through, between two runs away from the staves' start.
        if (!(table.staves[size_t(s)].connectionWord & 4) || upper.kind == 0 || lower.kind == 0 ||
            ((upper.kind | lower.kind) & BarlineKind::StartBar) != 0)
            continue;
        // The column between the two runs, widened by a unit for a line that leans on a turned page. Only a
        // gap where the search found a piece in that column is checked: between staves whose barlines stay
        // apart (a voice above a piano) there is none.
        const int left = std::min(upper.left, lower.left) - u, right = std::max(upper.right, lower.right) + u;
        const TBarlineTable& pieces = (*m_spaceBarLines)[size_t(s + 1)];
        bool piece = false;
        for (int k = 1; k <= pieces.Count() && !piece; ++k)
            piece = pieces[k].kind != 0 && pieces[k].left < right && pieces[k].right > left;
        // A barline fills the gap's rows but for specks; stems of both staves, one above the other, leave
        // rows white between them.
        if (piece && probe.CountWhiteRows(left, upper.bottom, right, lower.top) > u)
            return false;
    }
    return true;
}

void CPageRecognizer::VerifySystemBarline(int i, int first, int end, int referenceY, int mode) {
    TStaveTable& table = *m_staveTable;
    TBarlineTables& barlines = *m_barLines;
    const TBarlineTable& merged = (*m_spaceBarLines)[size_t(first)];
    const int W = m_pageBitmap.width, u = m_unit, dpi = m_resolution;
    const int n = end - first;
    if (n <= 0 || i < 1 || i > merged.Count())
        return;
    const TBarline& system = merged[i];
    const int x = system.left, mergedRight = system.right, mergedWidth = system.right - system.left;
    const int R = barlines[size_t(first)].Count() + 1;
    const TStave& firstStave = table.staves[size_t(first)];
    std::vector<int> offsets(size_t(n), 0);
    std::vector<TBarline> slots(static_cast<size_t>(n));
    int running = 0;
    CBoxProbe probe(*this);

    // 1. The barline's run on every stave.
    for (int s = first; s < end; ++s) {
        table.currentStave = s;
        TStave& stave = table.staves[size_t(s)];
        TBarline& slot = slots[size_t(s - first)];
        if (mode == 0)
            stave.gapWord |= 2;
        const int sp = stave.spacing;
        TStaveLines lines{};
        lines.x = x;
        InterpolateStaveLines(lines, stave);
        // 3. Where the barline lies on this stave.
        int m;
        if (x - stave.leftEnd < sp)
            m = stave.leftEnd;
        else if (firstStave.alignmentMode == 1)
            m = x - SkewShift(stave.skew, lines.y[0] - referenceY);
        else
            m = x + EndOffsetAt(stave, x);
        // 4. Its window, giving way to the neighbouring merged barlines.
        int left = std::max(0, std::min(x, m + running - sp / 2));
        int right = std::min(W, std::max(mergedRight, m + running + sp / 2 + mergedWidth));
        if (i < merged.Count() && right > merged[i + 1].left) {
            const int shift = (right - merged[i + 1].left + 1) >> 1;
            left = std::max(0, left - shift);
            right = std::max(0, right - shift);
        } else if (i > 1 && left < merged[i - 1].right) {
            left += (merged[i - 1].right - left + 1) >> 1;
            right += (merged[i - 1].right - left + 1) >> 1;
        }
        left = std::min(left, W);
        right = std::min(right, W);
        // 5. and 6. Over the stave's lines; a window off the page gives nothing.
        const bool few = lines.lineCount <= 3;
        const int top = lines.y[0] - u - (few ? sp : 0), bottom = LastLine(lines) + u + (few ? sp : 0);
        TShortRect window;
        window.Set(left, top, right, bottom);
        TStats stats;
        if (window.top >= 0 && window.bottom <= m_pageBitmap.height)
            stats = probe.Columns(window);
        const bool dark = dpi > 192 ? stats.max > 2 * sp + sp / 2 : stats.max > 2 * sp - sp / 2;
        const int level = dark ? stats.max - stats.max / 16 - u : sp + sp / 2;
        // 7. and 8. The run, unless it is nothing, a thick run too short, or the barline before again.
        int rx = 0, width = 0;
        int kind = ClassifyColumnRun(window, level, rx, width, probe.Counts(window));
        slot = TBarline{ClampToShort(rx), ClampToShort(top), ClampToShort(rx + width), ClampToShort(bottom),
                        int16_t(kind)};
        if (kind == 0 || (kind == BarlineKind::Thick && stats.max < 4 * sp - sp / 2) ||
            (R > 1 && std::abs(rx - barlines[size_t(s)][R - 1].left) < u / 2)) {
            slot.kind = 0;
            continue;
        }
        // 9. A run left of the stave's start is its start barline.
        if (rx + u < stave.leftEnd) {
            kind = BarlineKind::Thin;
            rx = stave.leftEnd;
            width = std::max(u, 3);
        }
        slot = TBarline{ClampToShort(rx), ClampToShort(top), ClampToShort(rx + width), ClampToShort(bottom),
                        int16_t(kind)};
        // 10. Inside the stave, away from other barlines: not a stem.
        const bool roomLeft = i <= 1 || system.left - merged[i - 1].right >= 2 * u;
        const bool roomRight = i >= merged.Count() || merged[i + 1].left - system.right >= 2 * u;
        if (rx - stave.leftEnd >= sp && stave.rightEnd - width - rx >= sp &&
            !(stave.connectionWord & (4 | 8)) && roomLeft && roomRight) {
            TShortRect stroke;
            stroke.Set(rx, lines.y[0] - (few ? sp : 0), rx + width, LastLine(lines) + (few ? sp : 0));
            const int result = TestBarlineNotStem(s, stroke, stave.lineBandLevel / 8 + sp);
            if (result <= 0) {
                slot.kind = 0;
                continue;
            }
            slot.kind = int16_t(slot.kind | result);
        }
        // 11. The start barline, and the offset carried to the next stave.
        if (rx - 2 * u < stave.leftEnd && slot.kind != 0)
            slot.kind = BarlineKind::StartBar;
        offsets[size_t(s - first)] = running = rx - m;
    }

    // 2. The offsets evened out: a barline whose positions spread too far is not one barline.
    int sum = 0;
    for (int s = first + 1; s < end; ++s)
        sum += offsets[size_t(s - first)];
    const int mean = sum / n;
    int spread = 0;
    const TBarline& firstSlot = slots[0];
    for (int s = first + 1; s < end; ++s) {
        int& offset = offsets[size_t(s - first)];
        offset -= mean;
        const TBarline& slot = slots[size_t(s - first)];
        if (slot.left == 0)
            continue;
        const TStave& stave = table.staves[size_t(s)];
        const int a = firstStave.alignmentMode == 1 ? SkewShift(stave.skew, slot.top - firstSlot.top)
                                                    : -EndOffsetAt(stave, slot.left);
        spread = std::max(spread, std::abs(slot.left + a - offset - firstSlot.left));
    }
    const int lastSpacing = table.staves[size_t(end - 1)].spacing;
    if (!CrossesJoinedGaps(first, end, slots))
        return;
    if (spread >= lastSpacing / 2 + lastSpacing / 4)
        return;

    // 3. Where the barline goes above and below every stave.
    int connectionBudget = n / 4, darknessBudget = n / 4;
    bool allAgree = true;
    for (int s = first; s < end; ++s) {
        table.currentStave = s;
        TStave& stave = table.staves[size_t(s)];
        TBarlineTable& own = barlines[size_t(s)];
        const TBarline& slot = slots[size_t(s - first)];
        const int sp = stave.spacing, c = stave.lineBandLevel + stave.lineBandLevel / 4;
        auto gapMeasure = [&](const TShortRect& box) {
            const TStats stats = probe.Columns(box);
            return MeasureGapColumnRun(box, c, stats.max, probe.Counts(box));
        };
        const TShortRect widened = probe.Clip(slot.left - sp / 2, slot.top, slot.right + sp / 2, slot.bottom);
        if (stave.connectionWord & 16) {
            connectionBudget = n / 2 + n / 4;
            const TStats stats = probe.Columns(widened);
            if (stats.max > stats.height - 2 * u && gapMeasure(widened) == 0)
                --connectionBudget;
        }
        if (std::abs(slot.left - stave.leftEnd) <= 2 * sp)
            continue; // a start barline
        auto miss = [&](int top, int bottom) {
            const TShortRect box = probe.Clip(slot.left - sp / 2, top, slot.right + sp / 2, bottom);
            const TStats stats = probe.Columns(box);
            if (stats.max <= stats.height - u - u / 2)
                return 1;
            if (gapMeasure(box) == 0 && stave.rightEnd - slot.left >= 4 * sp)
                return R <= 2 || slot.left - own[R - 1].right > u ? 1 : 0;
            return 0;
        };
        own.Counter(2) = int16_t(miss(slot.top - sp, slot.bottom));
        own.Counter(3) = int16_t(miss(slot.top, slot.bottom + sp));
        // 5. Short cuts: a barline running through both gaps, or standing alone at an unjoined side.
        auto passesAt = [&](int top, int bottom) {
            const TShortRect box = probe.Clip(slot.left - sp / 2, top, slot.right + sp / 2, bottom);
            const TStats stats = probe.Columns(box);
            if (stats.max <= stats.height - u - u / 2)
                return false;
            return gapMeasure(box) != 0 || stave.rightEnd - slot.left < 4 * sp ||
                   (R > 2 && slot.left - own[R - 1].right <= u);
        };
        auto nothing = [&](int top, int bottom) {
            return probe.Columns(slot.left, top, slot.right, bottom).max < u;
        };
        bool passed = false;
        if ((stave.gapWord & 4) && (stave.gapWord & 8)) {
            const TShortRect box =
                probe.Clip(slot.left - sp / 2, slot.top - u - sp, slot.right + sp / 2, slot.bottom + u + sp);
            const TStats stats = probe.Columns(box);
            passed = stats.max > stats.height - u && gapMeasure(box) != 0;
        } else if (!(stave.gapWord & 8) && nothing(slot.top - u - sp, slot.top - u)) {
            if (stave.gapWord & 4)
                passed = passesAt(slot.top, slot.bottom + sp);
            else if (nothing(slot.bottom + u, slot.bottom + u + sp))
                passed = passesAt(slot.top - u, slot.bottom + u);
        } else if (!(stave.gapWord & 4) && nothing(slot.bottom + u, slot.bottom + u + sp)) {
            if (stave.gapWord & 8)
                passed = passesAt(slot.top - sp, slot.bottom);
            else if (nothing(slot.top - u - sp, slot.top - u))
                passed = passesAt(slot.top - u, slot.bottom + u);
        }
        if (!passed) {
            // 6. and 7. It stops at the outer lines where the stave is not joined.
            TShortRect box;
            box.Set(slot.left, slot.top, slot.right, slot.bottom);
            int flag = (stave.gapWord & 8) ? 1 : TestBarlineStopsAtTop(box);
            if (stave.gapWord & 4) {
                if (flag == 0)
                    --connectionBudget;
            } else if (flag == 1) {
                flag = TestBarlineStopsAtBottom(box);
                if (flag == 0)
                    --connectionBudget;
            } else {
                --connectionBudget;
            }
            if (flag == 0)
                allAgree = false;
        }
        // 8. Dark enough across the stave.
        if (dpi > 192) {
            const TStats stats = probe.Columns(slot.left - u, slot.top, slot.right + u, slot.bottom);
            if (stats.max <= firstStave.FirstSection().lineCount * (stave.lineBandLevel + 2 * sp) / 5)
                --darknessBudget;
        }
    }

    // 4. The system's decision.
    const bool accepted = !((!allAgree && connectionBudget < 0) || darknessBudget < 0);
    for (int s = first; s < end; ++s) {
        TBarlineTable& own = barlines[size_t(s)];
        if (accepted && own.Append(slots[size_t(s - first)])) {
            own.Counter(0) = int16_t(own.Counter(0) + own.Counter(2));
            own.Counter(1) = int16_t(own.Counter(1) + own.Counter(3));
        }
        own.Counter(2) = own.Counter(3) = 0;
    }
}

void CPageRecognizer::VerifySystemBarlines(int first, int end, int mode) {
    TStaveTable& table = *m_staveTable;
    TBarlineTables& barlines = *m_barLines;
    first = std::clamp(first, 0, TStaveTable::kCapacity);
    end = std::clamp(end, first, TStaveTable::kCapacity);
    if (end <= first)
        return;
    const TBarlineTable& merged = (*m_spaceBarLines)[size_t(first)];
    // 1. The first stave's top line at the first merged barline.
    table.currentStave = first;
    TStaveLines lines{};
    lines.x = merged.Count() > 0 ? merged[1].left : table.staves[size_t(first)].leftEnd;
    InterpolateStaveLines(lines, table.staves[size_t(first)]);
    const int referenceY = lines.y[0];
    // 2. and 3. Every merged barline verified in order.
    for (int s = first; s < end; ++s)
        barlines[size_t(s)].Counter(0) = barlines[size_t(s)].Counter(1) = 0;
    for (int i = 1; i <= merged.Count(); ++i) {
        if (merged[i].kind != 0)
            VerifySystemBarline(i, first, end, referenceY, mode);
    }
    // 4. A system checked as a whole loses the links its barlines contradict.
    auto clearAll = [&]() {
        for (int s = first; s < end; ++s) {
            table.staves[size_t(s)].connectionWord &= ~(4 | 8 | 16);
            table.staves[size_t(s)].gapWord &= ~(2 | 4 | 8);
        }
    };
    if (table.staves[size_t(first)].connectionWord & 16) {
        for (int s = first; s < end; ++s) {
            TStave& stave = table.staves[size_t(s)];
            const TBarlineTable& own = barlines[size_t(s)];
            int n = own.Count() + 1;
            const int up = own.Counter(0), down = own.Counter(1);
            if (stave.systemWord != 0) {
                stave.systemWord |= 2;
                --n;
            }
            if (stave.connectionWord != 0) {
                stave.connectionWord |= 2;
                --n;
            }
            if (n < 1) {
                clearAll();
                break;
            }
            if (up > n / 2) {
                stave.gapWord &= ~8;
                stave.connectionWord &= ~8;
                if (s > first) {
                    table.staves[size_t(s - 1)].gapWord &= ~4;
                    table.staves[size_t(s - 1)].connectionWord &= ~4;
                }
            }
            if (down > n / 2) {
                stave.gapWord &= ~4;
                stave.connectionWord &= ~4;
                if (s + 1 < end) {
                    table.staves[size_t(s + 1)].gapWord &= ~8;
                    table.staves[size_t(s + 1)].connectionWord &= ~8;
                }
            }
        }
    }
    // 5. Thin and thick.
    ClassifyBarlineWidths(first, end);
}

void CPageRecognizer::ResolveSystemBarlines() {
    TStaveTable& table = *m_staveTable;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    for (int i = 0; i < count - 1;) {
        int k = i + 1;
        while (k < count && (table.staves[size_t(k)].systemWord & StaveSystem::PrevInSystem))
            ++k;
        // 1. The system's staves start without barlines.
        for (int s = i; s < k; ++s)
            (*m_barLines)[size_t(s)].Clear();
        bool joined = false;
        for (int s = i + 1; s < k; ++s)
            joined = joined || (table.staves[size_t(s)].gapWord & 8) != 0;
        if (joined) {
            // 2. Verified against the merged barlines; staves left with two barlines or fewer are searched
            //    again on their own.
            VerifySystemBarlines(i, k, 0);
            for (int s = i; s < k; ++s) {
                if ((*m_barLines)[size_t(s)].Count() + 1 < 4)
                    table.staves[size_t(s)].gapWord &= ~2;
            }
        } else {
            // 3. Without gap pieces the system's links go; the page's last system is still verified.
            for (int s = i; s < k; ++s) {
                table.staves[size_t(s)].connectionWord &= ~(4 | 8 | 16);
                table.staves[size_t(s)].gapWord &= ~(2 | 4 | 8);
            }
            if (k == count && k - i >= 2)
                VerifySystemBarlines(i, k, 1);
        }
        i = k;
    }
    table.currentStave = 0;
}
