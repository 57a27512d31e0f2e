// System finding: which neighbouring staves form one system (a stroke joining their left ends), the strokes
// at the right ends that join them by barlines, the pairing of two-stave pages, and the split of systems
// that a wide white gap cuts in two.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

// Row of line k of a section, k counted from the top line; beyond the section's lines the last line (a
// five-line stave's y0 to y4).
int LineY(const TStaveLines& lines, int k) {
    // The count is clamped to at least 1, so a section without lines answers y[0] and no index
    // leaves the array. With five lines, k = 3 gives y[3] and k = 7 gives y[4].
    const int last = std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1;
    return lines.y[size_t(std::clamp(k, 0, last))];
}
// kMaxLines lies past the last valid index on purpose: LineY clamps it to the section's own last
// line, so staves with fewer lines work too.
int BottomY(const TStaveLines& lines) {
    return LineY(lines, TStaveLines::kMaxLines);
}

// True when at least one bit of flag is set; a mask of several bits is not tested for all of them.
bool HasFlag(int32_t word, int32_t flag) {
    return (word & flag) != 0;
}

} // namespace

// Scans from the right edge for a column whose count is under the threshold. profile[0] belongs to
// box.left, so the profile has to be the one projected from this same box. With no such column, or
// an empty box, the result is box.left - 1, just outside the box.
int CPageRecognizer::LastColumnBelow(int threshold, const TShortRect& box, std::span<const int16_t> profile) {
    for (int x = box.right - 1; x >= box.left; --x) {
        const size_t i = size_t(x - box.left);
        if (i < profile.size() && profile[i] < threshold)
            return x;
    }
    return box.left - 1;
}

// The counterpart of LastColumnBelow, with the same indexing and the same box.left - 1 when
// nothing is found. Lowering the threshold can only move the result right, raising it only left;
// GetSystems relies on this when it tries a weaker or a more solid stroke.
int CPageRecognizer::LastColumnReaching(int threshold, const TShortRect& box,
                                        std::span<const int16_t> profile) {
    for (int x = box.right - 1; x >= box.left; --x) {
        const size_t i = size_t(x - box.left);
        if (i < profile.size() && profile[i] >= threshold)
            return x;
    }
    return box.left - 1;
}

// Returns 1 when done and 0 after a notification. The flags set from each stave alone in step 2
// are provisional: step 3 looks at the gap itself and sets or clears them for both staves of a
// pair. The right-end tests then depend on those flags and on the corrected left ends, so the
// steps cannot change places.
int CPageRecognizer::GetSystems() {
    TStaveTable& table = *m_staveTable;
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int unit = m_unit, dpi = m_resolution;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);

    // 1. The column projections' buffer.
    std::vector<int16_t> buffer;
    try {
        // A box clipped to the page has at most width columns, so this one buffer serves every
        // column projection below.
        buffer.assign(size_t(width) + 1, 0);
    } catch (const std::bad_alloc&) {
        Notify(RecogString::GetSystemsNoMemory, RecogString::Error, ERecogIcon::Error);
        return 0;
    }
    int min = 0, max = 0, mean = 0;
    // The column projection of a box clipped to the page; its maximum (0 for an empty box).
    auto project = [&](TShortRect& box, int left, int top, int right, int bottom) {
        // Clipping may move the left edge, so the buffer's index 0 stands for box.left as set here
        // and not for the left that was asked for. Callers must index from the box they get back.
        box.Set(std::max(0, left), std::max(0, top), std::min(width, right), std::min(height, bottom));
        // Cleared first so that an empty box does not report the peak of the projection before it.
        min = max = mean = 0;
        if (box.IsEmpty())
            return 0;
        m_rle.GetColumnProjection(box, min, max, mean, buffer);
        return max;
    };
    // The first section's x moves along with the stave's start, since the sections describe the
    // lines from that end on.
    auto setLeft = [](TStave& stave, int x) {
        stave.leftEnd = x;
        stave.sections[0].x = x;
    };
    auto setRight = [](TStave& stave, int x) {
        stave.rightEnd = x;
        stave.LastSection().x = x;
    };

    // 2. Strokes at the left end of every stave.
    for (int t = 0; t < count; ++t) {
        TStave& stave = table.staves[size_t(t)];
        stave.systemWord = stave.connectionWord = stave.gapWord = 0;
        const TStaveLines& first = stave.sections[0];
        const int s = stave.spacing;
        int l = stave.leftEnd;
        TShortRect box;
        // A stroke through the upper lines (2.5 spacings tall at least), reaching up towards the stave above
        // when taller than 4 spacings.
        const int upper = project(box, l - s, LineY(first, 0) - 2 * s, l + s, LineY(first, 3));
        // With spacing 10 and lines at 100 to 140 the box covers rows 80 to 129. A stroke starting
        // at the top line counts 30, enough for LeftStroke (25 or more); one coming from above row
        // 80 counts 50, over 40, and also suggests a stave above.
        if (upper < 2 * s + s / 2) {
            // The column just before the lines begin, seen over the lines' own rows: text standing above the
            // stave's start (a measure number, words of the stave above) must not move the end onto it.
            project(box, l - s, LineY(first, 0), l + s, LineY(first, 3) + 1);
            stave.leftEnd = LastColumnBelow(std::max(unit, 2), box, buffer);
        } else {
            stave.systemWord =
                upper > 4 * s ? StaveSystem::LeftStroke | StaveSystem::PrevInSystem : StaveSystem::LeftStroke;
            // The scan gives the stroke's rightmost column; stepping back by a unit puts the start
            // on the stroke and not on its right edge.
            setLeft(stave, LastColumnReaching(2 * s + s / 2, box, buffer) - unit);
        }
        // A stroke through the lower lines reaching down towards the stave below (taller than 4 spacings).
        l = stave.leftEnd;
        // The mirror of the upper test: with the same lines the box covers rows 110 to 159, and
        // more than 40 black rows require the stroke to go on below the bottom line.
        const int lower = project(box, l - s, LineY(first, 1), l + s, BottomY(first) + 2 * s);
        if (lower > 4 * s) {
            // Read before the flag is added: a start already placed by the upper stroke is kept,
            // and the lower stroke places it only when the upper test found nothing.
            const bool none = stave.systemWord == 0;
            stave.systemWord |= StaveSystem::NextInSystem;
            if (none)
                setLeft(stave, LastColumnReaching(4 * s, box, buffer) - unit);
        }
        // The page's first stave has no stave above and its last none below, whatever the strokes
        // suggest; a lone stave loses both flags.
        if (t == 0)
            stave.systemWord &= ~StaveSystem::PrevInSystem;
        if (t == count - 1)
            stave.systemWord &= ~StaveSystem::NextInSystem;
    }

    // 3. Joins at the left ends: a stroke across the gap between two staves.
    int joins = 1;                            // consecutive joins counted from 1
    int previousX = -1, beforePreviousX = -1; // the x of the last two joins, -1 when none
    for (int w = 1; w < count; ++w) {
        TStave& upperStave = table.staves[size_t(w - 1)];
        TStave& lowerStave = table.staves[size_t(w)];
        const int S = std::max(upperStave.spacing, lowerStave.spacing);
        const int lu = upperStave.leftEnd, lw = lowerStave.leftEnd;
        const int upperBottom = BottomY(upperStave.sections[0]), lowerTop = LineY(lowerStave.sections[0], 0);
        // Both ends of the gap are trimmed by a quarter of G to keep marks close to the staves out
        // of the count. With S = 10, a bottom line at 140 and a top line at 240, G is 80 and the
        // box covers rows 160 to 219, so h is 60.
        const int G = std::max(0, lowerTop - upperBottom - 2 * S);
        TShortRect box;
        box.Set(std::max(unit, std::min(lu, lw) - 2 * S), upperBottom + G / 4,
                std::min(width, std::max(lu, lw) + 2 * S), lowerTop - G / 4);
        if (box.Width() >= width) {
            Notify(RecogString::GetSystemsNoMemory, RecogString::Error, ERecogIcon::Error);
            return 0;
        }
        const int peak = project(box, box.left, box.top, box.right, box.bottom);
        const int h = box.Height();
        int x = LastColumnReaching(h / 2 + h / 4, box, buffer) - unit;
        // For h = 60 the peak must exceed 37, while x needs a column of at least 45. With a peak
        // of 40 no column qualifies, x falls left of the box and the position test refuses the
        // join. The last condition refuses strokes lying too far right for the gap's height.
        const bool joined = h > 0 && peak > h / 8 + h / 2 && x > box.left + unit && x - box.left < 4 * h;
        if (!joined) {
            // Cleared on both sides, as both are set on a join, so that NextInSystem of a stave
            // and PrevInSystem of the next one agree after this loop. Later steps follow just one
            // of the two to walk a system.
            upperStave.systemWord &= ~StaveSystem::NextInSystem;
            lowerStave.systemWord &= ~StaveSystem::PrevInSystem;
            // The run ends here; the next system's start lines must not be compared with this
            // one's.
            joins = 1;
            previousX = beforePreviousX = -1;
            continue;
        }
        ++joins;
        // A stroke left of both ends may be a bracket: the start line is the weaker stroke right of it; a
        // stroke right of both ends is taken where it is nearly solid.
        if (x + 2 * unit < std::min(lu, lw)) {
            // The weaker threshold can only lead to the same column or one further right. A hit at
            // the box's right border is ignored and x stays.
            const int inner = LastColumnReaching(h / 2, box, buffer) - unit;
            if (inner < box.right - 2 * unit)
                x = inner;
        } else if (x - 2 * unit > std::max(lu, lw)) {
            // The stricter threshold can only lead left. When no column is that solid, the result
            // lies left of the box, fails the test below and x stays.
            const int solid = LastColumnReaching(h - h / 8, box, buffer) - unit;
            if (solid > box.left + 2 * unit)
                x = solid;
        }
        // An eighth of the gap's height, rounded: for h = 60 it is 8 pixels. If one of the two
        // ends lies further right of the stroke than that, both staves are marked, the upper with
        // 8 and the lower with 4.
        if (lu - x > (h + 4) / 8 || lw - x > (h + 4) / 8) {
            upperStave.leftEndWord |= 8;
            lowerStave.leftEndWord |= 4;
        }
        setLeft(upperStave, x);
        setLeft(lowerStave, x);
        // joins is 3 at the second join of a run. A middle join that disagrees with both
        // neighbours is taken as the odd one: with unit 2 and joins at 100, 112 and 101, the third
        // is 11 from the second but 1 from the first, so the stave above, placed at 112, moves to
        // 101. A stave more than two units left of x is not moved.
        if (joins > 2 && w >= 2 && previousX >= 0) {
            const int tolerance = unit == 1 ? 4 : 2 * unit;
            if (std::abs(x - previousX) > tolerance &&
                (joins == 3 || (beforePreviousX >= 0 && std::abs(x - beforePreviousX) <= tolerance))) {
                TStave& above = table.staves[size_t(w - 2)];
                if (above.leftEnd >= x - 2 * unit) {
                    setLeft(above, x);
                    above.leftEndWord = 4;
                }
            }
        }
        beforePreviousX = previousX;
        previousX = x;
        upperStave.systemWord |= StaveSystem::NextInSystem;
        lowerStave.systemWord |= StaveSystem::PrevInSystem;
        // The ends are centred on the stroke again, each over its own lines.
        const int su = upperStave.spacing, sw = lowerStave.spacing;
        TShortRect around;
        project(around, x - su / 2, LineY(upperStave.sections[0], 2), x + su / 2, upperBottom + 2 * su);
        const int xu = LastColumnReaching(3 * su, around, buffer) - unit;
        // Only a small correction is taken, up to two units; a larger difference means another
        // mark was hit, and the joined position is kept.
        if (std::abs(xu - upperStave.leftEnd) <= 2 * unit)
            setLeft(upperStave, xu);
        project(around, xu - sw / 2, lowerTop - 2 * sw, xu + sw / 2, LineY(lowerStave.sections[0], 2));
        const int xw = LastColumnReaching(3 * sw, around, buffer) - unit;
        if (std::abs(xw - lowerStave.leftEnd) <= 2 * unit)
            setLeft(lowerStave, xw);
    }

    // 4. Strokes at the right ends, and whether they are barlines joining the two staves.
    for (int w = 1; w < count; ++w) {
        TStave& upperStave = table.staves[size_t(w - 1)];
        TStave& lowerStave = table.staves[size_t(w)];
        const bool upperBlock = upperStave.rightBlockStart != 0, lowerBlock = lowerStave.rightBlockStart != 0;
        if (upperBlock != lowerBlock)
            continue; // a block at one stave only: the pair's right-end tests are skipped
        const int S = std::max(upperStave.spacing, lowerStave.spacing);
        const int su = upperStave.spacing, sw = lowerStave.spacing;
        const TStaveLines& upperLast = upperStave.LastSection();
        const TStaveLines& lowerLast = lowerStave.LastSection();
        const int ru = upperStave.rightEnd, rw = lowerStave.rightEnd;
        int right = std::min(width, std::max(ru, rw) + S / 2);
        if (upperBlock && lowerBlock) {
            right = std::min(right, (upperStave.rightBlockStart + upperStave.rightBlockEnd + 1) / 2);
            right = std::min(right, (lowerStave.rightBlockStart + lowerStave.rightBlockEnd + 1) / 2);
        }
        const int gapTop = BottomY(upperLast), gapBottom = LineY(lowerLast, 0);
        int strokeX = -1;
        // The second try looks 12 spacings back from the nearer right end where the first looks 4.
        // It runs only while strokeX is unset, so each continue after strokeX is assigned also
        // ends the loop.
        for (int attempt = 0; attempt < 2 && strokeX < 0; ++attempt) {
            const int left = std::max(0, std::min(ru, rw) - (attempt == 0 ? 4 : 12) * S);
            TShortRect box;
            // From the fourth line down three spacings, thus two spacings into the gap; the lower
            // stave's box mirrors this. A stroke must fill over half of each, so a barline that
            // stops at the stave's edge does not pass.
            const int upperTest =
                project(box, left, LineY(upperLast, 3), right, LineY(upperLast, 3) + 3 * su);
            const bool upperCounts = upperTest > box.Height() / 2 && !box.IsEmpty();
            const int lowerTest =
                project(box, left, LineY(lowerLast, 1) - 3 * sw, right, LineY(lowerLast, 1));
            const bool lowerCounts = lowerTest > box.Height() / 2 && !box.IsEmpty();
            TShortRect gap;
            const int gapPeak = project(gap, left, gapTop, right, gapBottom);
            const int gh = gap.Height();
            // For a gap of 160 rows above 192 dpi the first try needs more than 90 and the wider
            // second try more than 120; at lower resolutions both need more than 80.
            const int J =
                attempt == 0 ? gh / 2 + (dpi > 192 ? gh / 16 : 0) : (dpi > 192 ? gh * 3 / 4 : gh / 2);
            if (!(upperCounts && lowerCounts && gapPeak > J) || gap.IsEmpty())
                continue;
            // This threshold lies below J and the peak lies above it, so a column is found; it may
            // be one at the stroke's right flank and not the peak itself.
            const int x = LastColumnReaching(J / 2 + J / 4, gap, buffer);
            // Stored before the system test: a stroke between staves of different systems gives no
            // barline flags but still serves to extend the right ends below.
            strokeX = x;
            if (!(HasFlag(upperStave.systemWord, StaveSystem::NextInSystem) &&
                  HasFlag(lowerStave.systemWord, StaveSystem::PrevInSystem)))
                continue;
            // Reads the gap's profile, which the next project call overwrites; both edges must be
            // found before then. mean, used for the level, is also still the gap's.
            auto at = [&](int column) { return int(buffer[size_t(column - gap.left)]); };
            int edgeRight = x;
            while (edgeRight < gap.right && at(edgeRight) >= sw)
                ++edgeRight;
            // With a peak of 160, a mean of 10 and sw = 10 the level is 110, which separates the
            // stroke from the darker surroundings of the first try.
            const int level = attempt == 0 ? std::max(2 * sw, gapPeak - (gapPeak - mean) / 3) : 2 * sw;
            int edgeLeft = x;
            // The edge needs two neighbouring columns under the level, so a single weak column
            // does not cut the stroke short.
            while (edgeLeft > gap.left && !(at(edgeLeft) < level && at(edgeLeft - 1) < level))
                --edgeLeft;
            // Both edges lie just outside the stroke: edges 499 and 504 enclose 4 columns.
            if (edgeRight - edgeLeft - 1 >= unit + sw)
                continue; // too wide for a barline
            // An end slightly past the stroke is drawn back to it. With unit 2 and sw = 10 this
            // covers 3 to 11 pixels; less is tolerance, and more may be stave that really goes on.
            if (lowerStave.rightEnd - edgeRight > unit && lowerStave.rightEnd - edgeRight < unit + sw)
                setRight(lowerStave, edgeRight);
            const int windowLeft = std::max(0, std::min(edgeLeft - unit / 2, x - 2 * unit));
            const int windowRight = std::min(width, std::max(edgeRight + unit / 2, x + 2 * unit));
            bool barline[2] = {false, false};
            for (int k = 0; k < 2; ++k) {
                const int index = w - 1 + k;
                TStave& stave = table.staves[size_t(index)];
                const int saved = table.currentStave;
                // The table's current stave is switched just for the line lookup and put back
                // straight after, so the caller's choice survives.
                table.currentStave = index;
                TStaveLines lines{};
                lines.x = x;
                m_staveLineModel.GetLinesAt(lines);
                table.currentStave = saved;
                TShortRect window;
                window.Set(windowLeft, std::max(0, lines.y[0]), windowRight,
                           std::min(height, BottomY(lines)));
                if (window.IsEmpty())
                    continue;
                barline[k] = TestBarlineStroke(index, window, stave.lineBandLevel / 8 + stave.spacing) > 0;
                // Bit 2 records a stave's own barline. Bits 4 and 8, which tie the pair together,
                // need the barline confirmed in both staves.
                if (barline[k])
                    stave.connectionWord |= 2;
            }
            if (barline[0] && barline[1]) {
                upperStave.connectionWord |= 4;
                lowerStave.connectionWord |= 8;
            }
        }
        // 5. A stave ending left of the stroke reaches on to it when its lines do.
        if (strokeX < 0)
            continue;
        auto reach = [&](TStave& stave) {
            if (stave.rightEnd >= strokeX)
                return;
            const TStaveLines& last = stave.LastSection();
            TShortRect box;
            project(box, stave.rightEnd - unit, LineY(last, 0), stave.rightEnd + 2 * S, BottomY(last));
            const int h = box.Height();
            // A column must be black over about seven eighths of the stave's height, so the stave
            // lines alone do not count. Without one the result lies left of the present end and
            // nothing changes; the end can only move right.
            const int x = LastColumnReaching(h - h / 8, box, buffer);
            if (x > stave.rightEnd)
                setRight(stave, x);
        };
        // Stave 0 is never the lower one of a pair, so it gets its turn here; the others get
        // theirs as lowerStave.
        if (w == 1)
            reach(upperStave);
        reach(lowerStave);
    }

    // 5. A system whose staves are not all joined at their right ends is searched for barlines as a whole.
    for (int f = 0; f < count;) {
        int e = f;
        while (e + 1 < count && HasFlag(table.staves[size_t(e)].systemWord, StaveSystem::NextInSystem))
            ++e;
        bool unjoined = false, allJoined = true;
        // The tests look at the upper stave of each pair, so the last stave's word is not read,
        // and a system of one stave is never unjoined.
        for (int t = f; t < e; ++t) {
            unjoined = unjoined || !HasFlag(table.staves[size_t(t)].connectionWord, 2);
            allJoined = allJoined && HasFlag(table.staves[size_t(t)].connectionWord, 4);
        }
        if (unjoined) {
            // One missing barline is enough to tie the whole system. In a system of three the
            // added bits are 20, 28 and 24: the middle stave is the lower of one pair and the
            // upper of the next.
            for (int t = f; t < e; ++t) {
                table.staves[size_t(t)].connectionWord |= 16 | 4;
                table.staves[size_t(t + 1)].connectionWord |= 16 | 8;
            }
        }
        if (e - f + 1 > 2 && allJoined) {
            for (int t = f; t <= e; ++t)
                table.staves[size_t(t)].connectionWord |= 16;
        }
        f = e + 1;
    }

    // 6. Pages of two-stave systems.
    if (count % 2 == 0)
        PairTwoStaveSystems();
    return 1;
}

// Fills in the barline joins on a page where they are mostly found already. It needs the final
// flags of GetSystems and an even number of staves, and a single pair that does not look like an
// upper and a lower stave leaves the page unchanged.
void CPageRecognizer::PairTwoStaveSystems() {
    TStaveTable& table = *m_staveTable;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    auto pattern = [](int32_t word, bool upper) {
        // The opposite bit must be absent, since a stave with both belongs to the middle of a
        // larger system.
        return upper ? (HasFlag(word, 4) && !HasFlag(word, 8)) : (HasFlag(word, 8) && !HasFlag(word, 4));
    };
    int staves = 0, connected = 0;
    for (int t = 0; t + 1 < count; t += 2) {
        const TStave& upper = table.staves[size_t(t)];
        const TStave& lower = table.staves[size_t(t + 1)];
        if (!pattern(upper.systemWord, true) || !pattern(lower.systemWord, false))
            return;
        staves += 2;
        connected +=
            (pattern(upper.connectionWord, true) ? 1 : 0) + (pattern(lower.connectionWord, false) ? 1 : 0);
    }
    // More than half of the staves must already show their join: of 8 staves 5 suffice, 4 do not.
    if (staves == 0 || staves - connected >= staves / 2)
        return;
    for (int t = 0; t + 1 < count; t += 2) {
        table.staves[size_t(t)].connectionWord |= 4;
        table.staves[size_t(t + 1)].connectionWord |= 8;
    }
}

// Returns 0 only when the buffer cannot be had, with the table untouched. Each system is cut once
// at most, at the first gap accepted from the left, and both parts keep the full number of staves.
int CPageRecognizer::SplitSystemsAtGaps() {
    TStaveTable& table = *m_staveTable;
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int unit = m_unit, sixth = m_sixth;
    std::vector<int16_t> buffer;
    try {
        // Row and column projections share the buffer, so it is sized for the longer side of the
        // page.
        buffer.assign(size_t(std::max(width, height)) + 1, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A width of zero would leave the walk standing on the same column for ever, hence the return
    // below.
    const int windowWidth = 4 * sixth; // columns of one window of the walk
    if (windowWidth <= 0)
        return 1;
    int min = 0, max = 0, mean = 0;

    // The count is read afresh on each round because a split makes the table longer.
    for (int f = 0; f < table.staveCount;) {
        int e = f;
        while (e + 1 < table.staveCount &&
               HasFlag(table.staves[size_t(e)].systemWord, StaveSystem::NextInSystem))
            ++e;
        const TStave& first = table.staves[size_t(f)];
        const TStave& last = table.staves[size_t(e)];
        // 2. The band: the columns all the system's staves share, from above its top line to below its
        // bottom.
        int top = INT32_MAX, bottom = INT32_MIN;
        // Every section is looked at, because on a sloping stave the highest point may lie at
        // either end.
        for (int k = 0; k < std::clamp(first.sectionCount, 1, TStave::kMaxSections); ++k)
            top = std::min(top, first.sections[size_t(k)].y[0]);
        for (int k = 0; k < std::clamp(last.sectionCount, 1, TStave::kMaxSections); ++k)
            bottom = std::max(bottom, BottomY(last.sections[size_t(k)]));
        TShortRect band;
        band.Set(std::max({0, first.leftEnd, last.leftEnd}), std::max(0, top - unit),
                 std::min({width, first.rightEnd, last.rightEnd}), std::min(height, bottom + unit));
        int gapStart = -1, gapEnd = -1;
        if (!band.IsEmpty()) {
            // 3. Windows of the band in which no row is black across: a stretch of two of them.
            bool pending = false;
            int stretchLeft = 0, pendingPeak = 0;
            for (int x = band.left; x < band.right && gapStart < 0;) {
                const int right = std::min<int>(band.right, x + windowWidth);
                TShortRect window;
                window.Set(x, band.top, right, band.bottom);
                m_rle.GetRowProjection(window, min, max, mean, buffer);
                // A stave line running through the window makes g nearly w; a g at least a unit
                // short of w means that no row is black across.
                const int g = max, w = window.Width();
                if (pending) {
                    // The pending window is used up here. If the pair fails the test below, the
                    // present window can still become the first of a new pair.
                    pending = false;
                    // The white left in the blackest rows of both windows is added up. With
                    // windows of 40 and unit 2, peaks of 35 and 20 leave 25, which meets the
                    // required 16.
                    if (2 * w - pendingPeak - g >= 8 * unit) {
                        // A second window that a line still crosses helps to pass the sum but is
                        // left out of the stretch.
                        const int stretchRight = g > w - unit ? x : right;
                        // 4. The widest white gap of the stretch, its black start past thin strokes.
                        TShortRect stretch;
                        stretch.Set(stretchLeft, band.top, stretchRight, band.bottom);
                        if (!stretch.IsEmpty()) {
                            m_rle.GetColumnProjection(stretch, min, max, mean, buffer);
                            const int peak = max;
                            auto at = [&](int column) { return int(buffer[size_t(column - stretch.left)]); };
                            int c = stretch.left;
                            while (c < stretch.right && gapStart < 0) {
                                while (c < stretch.right && at(c) != 0)
                                    ++c;
                                const int whiteStart = c;
                                while (c < stretch.right && at(c) == 0)
                                    ++c;
                                int blackStart = c;
                                int dark = c;
                                while (dark < stretch.right && at(dark) <= peak - peak / 4)
                                    ++dark;
                                // With a peak of 80, dark is the first column over 60. From there
                                // the walk goes back over columns above 40, and the gap then ends
                                // at the lighter column before them, so thin strokes standing in
                                // the white do not end it early.
                                if (dark < stretch.right && dark - blackStart < 16 * unit) {
                                    int back = dark - 1;
                                    while (back >= blackStart && at(back) > peak / 2)
                                        --back;
                                    if (back >= blackStart)
                                        blackStart = back;
                                }
                                if (whiteStart < stretch.right && blackStart - whiteStart >= 2 * sixth) {
                                    gapStart = whiteStart;
                                    gapEnd = blackStart;
                                } else {
                                    // Going on past the dark column ensures progress; if none was
                                    // found, dark is the stretch's right edge and the search ends.
                                    c = dark + 1;
                                }
                            }
                            // 5. A gap well inside the band and wide enough splits the system.
                            if (gapStart >= 0 &&
                                !(gapStart >= band.left + 4 * sixth && gapEnd <= band.right - 4 * sixth &&
                                  gapEnd - gapStart >= 2 * sixth))
                                gapStart = gapEnd = -1;
                        }
                        if (gapStart >= 0)
                            break;
                        x = right;
                        continue;
                    }
                }
                if (g <= w - unit) {
                    pending = true;
                    stretchLeft = x;
                    pendingPeak = g;
                }
                x = right;
            }
        }
        const int staves = e - f + 1;
        // A split needs one more entry for each stave of the system; without room the system stays
        // whole.
        if (gapStart < 0 || table.staveCount + staves > TStaveTable::kCapacity) {
            f = e + 1;
            continue;
        }
        // 5.1. The system's staves are copied right after it.
        for (int t = table.staveCount - 1; t > e; --t)
            table.staves[size_t(t + staves)] = table.staves[size_t(t)];
        // The later staves were moved from the last one down so that none was overwritten. With a
        // system at 2 and 3 of 6 staves, 4 and 5 go to 6 and 7 and the copies fill 4 and 5. The
        // copied systemWord keeps the two parts apart, since the left part's last stave has no
        // NextInSystem.
        for (int t = 0; t < staves; ++t)
            table.staves[size_t(e + 1 + t)] = table.staves[size_t(f + t)];
        table.staveCount += staves;
        for (int t = 0; t < staves; ++t) {
            // In a system of one stave both bits are set, which gives splitWord 7 on the left and
            // 112 on the right.
            const int32_t topOrBottom = (t == 0 ? 1 : 0) | (t == staves - 1 ? 2 : 0);
            // 5.2. The left part ends at the gap.
            TStave& left = table.staves[size_t(f + t)];
            int k = 0;
            // Stops at the first section at or past the gap, or at the last one. With sections at
            // 100, 300, 600 and 900 and a gap from 500 to 560, the section at 600 becomes the left
            // part's end at 500; its line rows stay as they were.
            while (k < left.sectionCount - 1 && left.sections[size_t(k)].x < gapStart)
                ++k;
            left.sectionCount = k + 1;
            for (int j = k + 1; j < TStave::kMaxSections; ++j)
                left.sections[size_t(j)] = TStaveLines{};
            left.sections[size_t(k)].x = gapStart;
            left.rightEnd = gapStart;
            left.splitWord = 1 | (topOrBottom & 1 ? 2 : 0) | (topOrBottom & 2 ? 4 : 0);
            // 5.3. The right part starts after it.
            TStave& right = table.staves[size_t(e + 1 + t)];
            int r = 0;
            while (r < right.sectionCount - 1 && right.sections[size_t(r)].x < gapEnd)
                ++r;
            // The sections from r on move to the front. In the same example the one at 600 becomes
            // the first, is set to 560, and two sections remain.
            std::copy(right.sections.begin() + r, right.sections.begin() + right.sectionCount,
                      right.sections.begin());
            right.sectionCount -= r;
            for (int j = right.sectionCount; j < TStave::kMaxSections; ++j)
                right.sections[size_t(j)] = TStaveLines{};
            right.sections[0].x = gapEnd;
            right.leftEnd = gapEnd;
            right.splitWord = 16 | (topOrBottom & 1 ? 32 : 0) | (topOrBottom & 2 ? 64 : 0);
        }
        // 5.4. On with the system after the copies.
        f = e + 1 + staves;
    }
    return 1;
}
