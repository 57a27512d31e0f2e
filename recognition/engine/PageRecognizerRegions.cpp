// The search regions of a stave and of its measures, and the interval lists of the ink in them: the column
// projection of a region is cut into runs above a level, known symbols are taken out, the three regions'
// runs are merged and then split at thin strokes or narrowed to the ink between the known symbols.
#include <algorithm>
#include <vector>

#include "recognition/engine/IntervalList.h"
#include "recognition/engine/PageRecognizer.h"

namespace {

// The caller gives only the column; every height in these regions is taken this way, so a sloped
// stave is measured where the region lies and not at its ends.
TStaveLines LinesAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    return lines;
}

int TopLine(const TStaveLines& lines) {
    return lines.y[0];
}

// The line count is held to 1..kMaxLines before it serves as an index. A stave with a count of
// zero therefore answers its first line, and its height comes out as 0.
int BottomLine(const TStaveLines& lines) {
    return lines.y[size_t(std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1)];
}

// Mean of a stave's top (bottom) line at two columns.
int MeanTop(const TStave& stave, int x0, int x1) {
    return (TopLine(LinesAt(stave, x0)) + TopLine(LinesAt(stave, x1))) / 2;
}

int MeanBottom(const TStave& stave, int x0, int x1) {
    return (BottomLine(LinesAt(stave, x0)) + BottomLine(LinesAt(stave, x1))) / 2;
}

TShortRect MakeRect(int left, int top, int right, int bottom) {
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    return rect;
}

// The three regions of the stave between columns x0 and x1 (both included). widen adds the section's last
// word above and below the stave band (staves of three lines or fewer).
void BuildRegions(int x0, int x1, const TStave* previous, const TStave* aboveLimit, const TStave& current,
                  const TStave* next, bool widen, int pageWidth, int pageHeight, TStaveRegions& regions) {
    // The worked numbers below take top lines of 100 and 104 and bottom lines of 140 and 144. Then
    // o, the mean stave height, is (144 + 140 - 100 - 104) >> 1 = 40, and h, half of it, is 20.
    const TStaveLines left = LinesAt(current, x0);
    const TStaveLines right = LinesAt(current, x1);
    const int tl = TopLine(left), tr = TopLine(right);
    const int bl = BottomLine(left), br = BottomLine(right);
    const int o = (br + bl - tl - tr) >> 1;
    const int h = o >> 1;
    const int regionLeft = std::max(x0, 0);
    // x1 is the last column included, while a rectangle's right side is the first column outside
    // it, hence the 1 added.
    const int regionRight = std::min(x1 + 1, pageWidth);

    // The stave region reaches half a stave height past the outermost line ends: from 100 - 20 =
    // 80 to 144 + 20 = 164. Taking the higher top and the lower bottom keeps both ends of a sloped
    // stave inside.
    int top = std::min(tl, tr) - h;
    int bottom = h + std::max(bl, br);
    if (widen) {
        top -= left.lastWord;
        bottom += left.lastWord;
    }
    if (previous) {
        // Never nearer the previous stave than a quarter of the gap.
        const int g = (top + h) - MeanBottom(*previous, x0, x1);
        // top + h is the stave's upper edge again, so the second value is the previous stave's
        // bottom line plus a quarter of the gap. With that line at 90 the gap is 10 and top moves
        // from 80 to 90 + 2 = 92; with it at 40 the 80 stands.
        top = std::max(top, top + h - g + (g >> 2));
    } else {
        top = std::max(top, 0);
    }
    int nextTop = pageHeight;
    if (next) {
        nextTop = MeanTop(*next, x0, x1);
        const int g = nextTop - bottom;
        bottom = std::min(bottom, bottom - h + g - (g >> 2));
    } else {
        bottom = std::min(bottom, pageHeight);
    }
    regions.stave = MakeRect(regionLeft, std::max(top, 0), regionRight, std::min(bottom, pageHeight));

    // m is the middle of the stave, here 488 >> 2 = 122. The region above runs from two stave
    // heights over the mean top line down to that line, 22 to 102, and the region below mirrors
    // it, 142 to 222. Each stays a quarter stave height off the stave that bounds it.
    const int m = (tl + tr + bl + br) >> 2;
    int aboveTop = m - h - 2 * o;
    // The bound above is a parameter of its own, apart from the previous stave: the ossia search
    // passes the nearest stave above that is no ossia, so an ossia already in the table does not
    // cut this region short.
    aboveTop =
        aboveLimit ? std::max(aboveTop, MeanBottom(*aboveLimit, x0, x1) + (o >> 2)) : std::max(aboveTop, 0);
    regions.above = MakeRect(regionLeft, std::max(aboveTop, 0), regionRight, std::min(m - h, pageHeight));

    int belowBottom = m + h + 2 * o;
    belowBottom = next ? std::min(belowBottom, nextTop - (o >> 2)) : std::min(belowBottom, pageHeight);
    regions.below =
        MakeRect(regionLeft, std::max(m + (o >> 1), 0), regionRight, std::min(belowBottom, pageHeight));
}

// The column projection of rect (clipped to the page first) into buffer; false, with the buffer's first
// columns cleared, when nothing of it lies on the page.
bool ProjectColumns(const CRleImage& rle, const TShortRect& rect, std::span<int16_t> buffer, int& max,
                    int& mean) {
    int min = 0;
    max = mean = 0;
    const size_t columns = size_t(std::max(0, rect.Width()));
    std::fill_n(buffer.begin(), std::min(columns, buffer.size()), int16_t(0));
    // A rectangle that reaches over a page edge is refused whole, not trimmed, so callers must
    // clip it beforehand. The buffer must also have room for each column of it. After a refusal
    // max and mean are 0.
    if (rect.IsEmpty() || columns > buffer.size() || rect.left < 0 || rect.top < 0 ||
        rect.right > rle.GetWidth() || rect.bottom > rle.GetHeight())
        return false;
    rle.GetColumnProjection(rect, min, max, mean, buffer);
    return true;
}

// Subtracts from the region's projection the projections of the known-symbol rectangles of list that meet
// the region, each widened by dx on both sides and clipped to the region.
void SubtractKnownSymbols(const CPageRecognizer& recognizer, const TIntervalList* list,
                          const TShortRect& region, std::span<int16_t> projection, std::span<int16_t> scratch,
                          int dx) {
    if (!list)
        return;
    for (int e = TIntervalList::kHeaderWords; e < list->End(); e += TIntervalList::kEntryWords) {
        const TShortRect known = list->RectAt(e);
        TShortRect meet;
        // The test uses the symbol's own rectangle, before widening. A symbol that lies just
        // outside the region takes nothing out, even if its widened sides would reach in.
        if (!TShortRect::Intersect(meet, known, region))
            continue;
        TPixelRect wide{known.left, known.top, known.right, known.bottom};
        // Only the columns are widened. The rows stay those of the symbol, so ink above or below
        // it in the same columns remains in the projection.
        recognizer.InflateRect(wide, dx, 0);
        TShortRect clipped;
        if (!TShortRect::Intersect(clipped, MakeRect(wide.left, wide.top, wide.right, wide.bottom), region))
            continue;
        int max = 0, mean = 0;
        // scratch is overwritten for each symbol and must not share memory with projection, which
        // gathers the result over the whole list.
        if (ProjectColumns(recognizer.GetRleImage(), clipped, scratch, max, mean))
            CPageRecognizer::SubtractProjection(region, projection, clipped, scratch);
    }
}

} // namespace

// Covers the whole length of the stave. The previous stave serves both as neighbour and as the
// bound of the region above, and the stave band is not widened.
int CPageRecognizer::GetStaveRegions(const TStave* previous, const TStave& current, const TStave* next,
                                     TStaveRegions& regions) const {
    BuildRegions(current.leftEnd, current.rightEnd, previous, previous, current, next, false,
                 m_pageBitmap.width, m_pageBitmap.height, regions);
    return 1;
}

// Gives the regions of the measure that follows barline b, counted from 1. The answer is 0, with
// regions untouched, when b is out of range or no measure follows the barline; FindStaveOssias
// ends its walk along the stave on that 0.
int CPageRecognizer::GetMeasureRegions(int b, const TStave* previous, const TStave& current,
                                       const TStave* next, const TStave* aboveLimit, TStaveRegions& regions,
                                       const TBarlineTable& barlines) const {
    const int count = barlines.Count();
    if (b < 1 || b > count)
        return 0;
    const TBarline& barline = barlines[b];
    // A barline within one spacing of the stave's right end closes the stave and has no measure
    // after it.
    if (current.rightEnd - barline.left <= current.spacing)
        return 0;
    // The columns keep a unit clear of the barlines that bound them. For b = 1 they start at the
    // stave's left end instead of after the barline, and the last measure ends a unit before the
    // stave's right end.
    const int x0 = b == 1 ? current.leftEnd + m_unit : barline.right + m_unit;
    const int x1 = b < count ? barlines[b + 1].left - m_unit : current.rightEnd - m_unit;
    // A stave of one line has height 0, so half a stave height would add nothing and its band
    // would be left with no more rows than its slope gives. Only the stave band gets the extra
    // rows.
    const bool widen = current.FirstSection().lineCount <= 3;
    BuildRegions(x0, x1, previous, aboveLimit, current, next, widen, m_pageBitmap.width, m_pageBitmap.height,
                 regions);
    return 1;
}

int CPageRecognizer::GetRunIntervals(int level, const TShortRect& region, std::span<const int16_t> projection,
                                     TIntervalList& list) {
    const int columns = std::min<int>(std::max(0, region.Width()), int(projection.size()));
    int appended = 0;
    int c = 0;
    while (c < columns) {
        if (projection[size_t(c)] < level) {
            ++c;
            continue;
        }
        const int first = c;
        int largest = 0;
        while (c < columns && projection[size_t(c)] >= level)
            largest = std::max<int>(largest, projection[size_t(c++)]);
        // A full list ends the search. The runs found so far stay, and the answer counts only
        // those that went in.
        if (!list.Append(region.left + first, c - first, largest, 0))
            break;
        ++appended;
    }
    return appended;
}

// The two projections are lined up by page column, each counted from its own rectangle's left
// side. The answer is 0, with nothing changed, when the rectangles have no common area.
int CPageRecognizer::SubtractProjection(const TShortRect& region, std::span<int16_t> projection,
                                        const TShortRect& other, std::span<const int16_t> otherProjection) {
    TShortRect meet;
    if (!TShortRect::Intersect(meet, region, other))
        return 0;
    for (int x = meet.left; x < meet.right; ++x) {
        const size_t i = size_t(x - region.left), j = size_t(x - other.left);
        // The difference is not held at zero: where two widened symbols cover the same ink, it is
        // taken off twice and the column can go negative.
        if (i < projection.size() && j < otherProjection.size())
            projection[i] = int16_t(projection[i] - otherProjection[j]);
    }
    return 1;
}

// Merges three lists, each sorted by start, into result. Each interval is widened by half a unit
// on both sides, and one that touches or overlaps the entry before it is joined to it, with small
// differences from the rounding of an odd unit. Each input needs one free word behind its last
// entry for the sentinel.
int CPageRecognizer::MergeIntervalLists(TIntervalList& result, TIntervalList& a, TIntervalList& b,
                                        TIntervalList& c) const {
    const int unit = m_unit;
    const int tolerance = unit <= 2 ? 2 : unit >> 1;
    const int half = unit >> 1;
    // Twice half, so that both sides grow alike for an odd unit too: a unit of 5 gives a half of 2
    // and an even of 4.
    const int even = unit & ~1;
    // Each input ends at a sentinel start that sorts after every real start.
    for (TIntervalList* list : {&a, &b, &c})
        list->words[size_t(list->End())] = TIntervalList::kSentinel;
    int pa = a.First(), pb = b.First(), pc = c.First();
    // Entries that result held before this call are left alone; the first new interval always
    // opens an entry of its own.
    const int firstResult = result.End();
    while (!result.IsFull()) {
        const int sa = a.words[size_t(pa)], sb = b.words[size_t(pb)], sc = c.words[size_t(pc)];
        if (sa == TIntervalList::kSentinel && sb == TIntervalList::kSentinel &&
            sc == TIntervalList::kSentinel)
            break;
        // The smallest start; on equal starts b first, then c, then a.
        TIntervalList* from = &b;
        int* cursor = &pb;
        int start = sb;
        if (sc < start) {
            from = &c, cursor = &pc, start = sc;
        }
        if (sa < start) {
            from = &a, cursor = &pa, start = sa;
        }
        const int width = from->words[size_t(*cursor + 1)];
        const int value = from->words[size_t(*cursor + 2)];
        const int row = from->words[size_t(*cursor + 3)];
        *cursor += TIntervalList::kEntryWords;

        const int last = result.End() - TIntervalList::kEntryWords;
        const bool first = result.End() == firstResult;
        // With nothing added yet, last points in front of this call's entries, so its words must
        // not be read.
        const int lastEnd = first ? 0 : result.words[size_t(last)] + result.words[size_t(last + 1)];
        // Example with unit 4 and tolerance 2: the run 10 to 16 is stored as start 8, width 10, so
        // lastEnd is 18. A run 16 to 20 gives 16 + 4 - 18 = 2, which is not above 2, and it is
        // joined; the entry then ends at 16 + 4 + 4 = 24. A run starting at 17 gives 3 and opens a
        // new entry.
        if (first || start + unit - lastEnd > tolerance) {
            result.Append(start - half, width + even, std::max(value >> 2, 2 * unit), row);
        } else {
            int16_t* entry = result.Entry(last);
            const int newStart = std::min<int>(entry[0], start - half);
            const int newEnd = std::max(lastEnd, start + width + even);
            entry[0] = ClampToShort(newStart);
            entry[1] = ClampToShort(newEnd - newStart);
            // The lower bound of 2 * unit is already in the entry from when it was opened. The
            // fourth word stays that of the run that opened the entry.
            entry[2] = ClampToShort(std::max<int>(entry[2], value >> 2));
        }
    }
    return result.Count();
}

// Replaces each entry from first on by the strokes found in it: a steep rise of the projection
// opens a stroke and a steep fall closes it. An entry with no stroke is removed, and one with
// several becomes several entries in column order. Entries before first are not touched.
int CPageRecognizer::SplitAtStrokes(int spacing, int first, const TShortRect& region, TIntervalList& list,
                                    std::span<const int16_t> projection) const {
    // With a spacing of 24 and a unit of 4, t is 16, strokes of up to 8 columns are passed over,
    // and a stroke that is kept is at least 2 columns wide.
    const int t = 2 * spacing / 3;
    const int thinnest = std::max(t >> 1, m_unit);
    const int narrowest = m_unit < 3 ? 2 : (m_unit + 1) >> 1;
    const int columns = std::min<int>(std::max(0, region.Width()), int(projection.size()));
    // Columns outside the projection count as white, so the looks two columns back and ahead need
    // no checks, and a stroke at the region's edge still shows a fall.
    auto value = [&](int x) {
        const int i = x - region.left;
        return i >= 0 && i < columns ? int(projection[size_t(i)]) : 0;
    };
    int e = std::max(first, int(TIntervalList::kHeaderWords));
    while (e < list.End()) {
        const int start = list.words[size_t(e)];
        const int end = std::min<int>(start + list.words[size_t(e + 1)], region.right);
        const int c = list.words[size_t(e + 2)], d = list.words[size_t(e + 3)];
        // 1. The first rise of more than t over two columns.
        int strokeStart = -1;
        // Starts so that x - 2 is still inside the region; a rise that begins just before the
        // entry is seen as well.
        for (int x = std::max<int>(start - 2, region.left) + 2; x < end; ++x) {
            if (value(x) - value(x - 2) > t) {
                // The steeper of the two steps marks the stroke's first column. With t = 8 the
                // counts 2 3 14 put it at the 14, and 2 12 14 put it at the 12.
                strokeStart = value(x) - value(x - 1) > value(x - 1) - value(x - 2) ? x : x - 1;
                break;
            }
        }
        if (strokeStart < 0) {
            // Removal brings the next entry to position e, so e must not advance.
            list.RemoveAt(e);
            continue;
        }
        // 2. The stroke runs to the first fall of more than t over two columns.
        int strokeEnd = end;
        // The scan goes two columns past the entry because a stroke at its end falls only there.
        // The clamp below brings the end back into the entry.
        for (int y = strokeStart + 2; y < end + 2; ++y) {
            if (value(y - 2) - value(y) > t) {
                strokeEnd = value(y - 1) - value(y) > value(y - 2) - value(y - 1) ? y : y - 1;
                break;
            }
        }
        strokeEnd = std::clamp(strokeEnd, strokeStart, end);
        const int width = strokeEnd - strokeStart;
        if (width <= thinnest) {
            // Too thin to be a stroke: the rest of the interval is scanned on.
            if (strokeEnd >= end) {
                list.RemoveAt(e);
            } else {
                // The start moves on by at least one column. Without that, a rise found just
                // before the entry could bring the same interval back and the loop would not end.
                list.words[size_t(e)] = int16_t(std::max(strokeEnd, start + 1));
                list.words[size_t(e + 1)] = int16_t(end - list.words[size_t(e)]);
                if (list.words[size_t(e + 1)] <= 0)
                    list.RemoveAt(e);
            }
            continue;
        }
        // 3. Narrowed to its peak and the columns next to it that stay near the peak.
        int peak = strokeStart;
        for (int x = strokeStart; x < strokeEnd; ++x)
            if (value(x) > value(peak))
                peak = x;
        // An eighth of the peak, rounded: at a peak of 60 it is 8, so neighbouring columns of 52
        // or more stay with the stroke.
        const int near = (value(peak) + 4) >> 3;
        int l = peak, r = peak + 1;
        while (l > strokeStart && value(peak) - value(l - 1) <= near)
            --l;
        while (r < strokeEnd && value(peak) - value(r) <= near)
            ++r;
        // Grows by turns to the right and to the left up to the least width, and may leave the
        // entry but not the region. When the region itself is narrower, both tests fail and the
        // loop ends.
        while (r - l < narrowest && (l > region.left || r < region.right)) {
            if (r < region.right)
                ++r;
            if (r - l < narrowest && l > region.left)
                --l;
        }
        // 4. The stroke replaces the entry when it reaches the entry's end, else it goes before the rest.
        if (strokeEnd >= end) {
            int16_t* entry = list.Entry(e);
            entry[0] = int16_t(l);
            entry[1] = int16_t(r - l);
            e += TIntervalList::kEntryWords;
            continue;
        }
        if (!list.InsertAt(e, l, r - l, c, d)) {
            // No room for another entry: the stroke takes the entry's place and the rest of it goes.
            int16_t* entry = list.Entry(e);
            entry[0] = int16_t(l);
            entry[1] = int16_t(r - l);
            e += TIntervalList::kEntryWords;
            continue;
        }
        e += TIntervalList::kEntryWords;
        // The inserted stroke has moved the old entry one place on. It now holds only the columns
        // after the stroke, and the next turn scans it for further strokes.
        list.words[size_t(e)] = int16_t(strokeEnd);
        list.words[size_t(e + 1)] = int16_t(end - strokeEnd);
    }
    return 1;
}

// Looks for tall vertical strokes above the stave. Columns dark enough are cut into strokes, and
// each stroke's entry then gets the extent of the longest vertical line traced in it. The answer
// is 0, with a new pass of no entries, when there is no area to search.
int CPageRecognizer::ScanAboveStave(const TStave* previous, const TStave& current,
                                    const TStaveRegions& regions, std::span<int16_t> buffer,
                                    TIntervalList& result) const {
    const int unit = m_unit;
    const int s = current.spacing;
    const TStaveLines first = current.FirstSection();
    const TStaveLines last = current.LastSection();
    const int topLeft = TopLine(first), topRight = TopLine(last);
    const int staveHeight = BottomLine(first) - TopLine(first);
    // 1.-2. From the left end to a spacing past the right end, down to a unit above the top line.
    TShortRect region;
    const int bottom = (topLeft + topRight) / 2 - unit;
    // The search reaches at least two stave heights up even where the region above was cut
    // shorter, but not past the lower end of the previous stave's bottom line.
    int top = std::min<int>(regions.above.top, bottom - 2 * staveHeight);
    if (previous)
        top = std::max(top,
                       std::max(BottomLine(previous->FirstSection()), BottomLine(previous->LastSection())));
    top = std::max(top, 0);
    region.Set(std::max(current.leftEnd, 0), top, std::min(current.rightEnd + s, int(m_pageBitmap.width)),
               std::min(bottom, int(m_pageBitmap.height)));
    result.StartPass();
    int max = 0, mean = 0;
    if (!ProjectColumns(m_rle, region, buffer, max, mean))
        return 0;
    // 3. Runs of dark columns, split at their strokes.
    const int firstEntry = result.End();
    // The level is two and a quarter spacings of dark rows: 24 + 3 = 27 at a spacing of 12.
    GetRunIntervals(2 * s + (s >> 2), region, buffer, result);
    SplitAtStrokes(s, firstEntry, region, result, buffer);
    // The first bottom was taken from the mean top line, which on a sloped stave lies below its
    // higher end. For the tracing it is raised to a unit above that end, so that the stave's own
    // lines stay out.
    region.bottom = ClampToShort(std::min<int>(region.bottom, std::min(topLeft, topRight) - unit));
    if (region.IsEmpty())
        return 1;
    std::vector<int16_t> counts(size_t(m_pageBitmap.width) + 1);
    for (int e = firstEntry; e < result.End(); e += TIntervalList::kEntryWords) {
        int16_t* entry = result.Entry(e);
        // 4. The longest vertical line inside the entry's columns.
        TShortRect columns = region;
        columns.left = entry[0];
        columns.right = ClampToShort(entry[0] + std::max<int>(entry[1], 1));
        m_rle.ClipShortRectToPage(columns);
        int topX = 0, topY = 0, bottomX = 0, bottomY = 0;
        if (columns.IsEmpty() || !m_rle.TraceVerticalLine(columns, s / 2, topX, topY, bottomX, bottomY))
            continue;
        // Here the last two words change their meaning, from largest count and 0 to the line's top
        // row and its height. An entry where no line was traced keeps the old ones.
        entry[2] = ClampToShort(topY);
        entry[3] = ClampToShort(bottomY - topY);
        // 5. Widened over the neighbouring columns that are nearly as dark as the darkest.
        TShortRect box;
        box.Set(entry[0] - 4 * unit, topY - unit / 2, entry[0] + entry[1] + 4 * unit, bottomY + unit / 2);
        m_rle.ClipShortRectToPage(box);
        int boxMax = 0, boxMean = 0;
        if (box.IsEmpty() || !ProjectColumns(m_rle, box, counts, boxMax, boxMean))
            continue;
        // The allowance is a sixteenth of the darkest column, rounded: at 40 it is 3, so columns
        // of 38 or more are taken in. The entry only grows, by up to four units on each side, and
        // never loses a column.
        const int floor = boxMax - ((boxMax + 8) >> 4);
        int l = entry[0], r = entry[0] + entry[1];
        while (l - 1 >= box.left && counts[size_t(l - 1 - box.left)] > floor)
            --l;
        while (r < box.right && counts[size_t(r - box.left)] > floor)
            ++r;
        entry[0] = ClampToShort(l);
        entry[1] = ClampToShort(r - l);
    }
    return 1;
}

// Finds the ink that the known symbols do not account for. Each region is projected, the known
// symbols are subtracted and the rest is cut into runs in that region's list; the three lists are
// then merged into work.result and refined. Either list of known symbols may be null, but result
// and the three region lists must be there.
int CPageRecognizer::CollectUnexplainedInk(const TStave& stave, TIntervalWork& work,
                                           const TStaveRegions& regions) const {
    if (regions.above.IsEmpty() || !work.result)
        return 0;
    const int s = stave.spacing;
    const TShortRect* rects[3] = {&regions.above, &regions.stave, &regions.below};
    for (int k = 0; k < 3; ++k) {
        TIntervalList* list = work.regionLists[size_t(k)];
        if (!list)
            return 0;
        // The pass is opened before the projection can fail, so a region off the page adds an
        // empty pass to the merge and not the entries of an earlier call.
        list->StartPass();
        TShortRect region = *rects[k];
        m_rle.ClipShortRectToPage(region);
        int max = 0, mean = 0;
        if (!ProjectColumns(m_rle, region, work.projection, max, mean))
            continue;
        SubtractKnownSymbols(*this, work.knownAbove, region, work.projection, work.projection2, s);
        SubtractKnownSymbols(*this, work.knownBelow, region, work.projection, work.projection2, s);
        // The stave region holds the stave's own lines, so its level builds on lineBandLevel; the
        // other two build on their mean, taken before the symbols were subtracted. With s = 12 and
        // a mean of 5 the level there is 5 + 12 + 6 = 23.
        const int level = k == 1 ? s + s / 2 + stave.lineBandLevel : mean + s + s / 2;
        const int firstNew = list->End();
        GetRunIntervals(level, region, work.projection, *list);
        for (int e = firstNew; e < list->End(); e += TIntervalList::kEntryWords)
            list->words[size_t(e + 3)] = int16_t((region.top + region.bottom) / 2);
    }
    work.result->StartPass();
    // The stave region's list goes in as b, so on equal starts its run comes first and gives the
    // merged entry its row.
    MergeIntervalLists(*work.result, *work.regionLists[0], *work.regionLists[1], *work.regionLists[2]);
    RefineIntervals(stave, work, regions);
    return 1;
}

// Turns the merged column intervals into entries with a place in height. The intervals are widened
// over dark columns, and the rows of each are cut into runs of ink, one entry for each long enough
// run. If the area cannot be projected, the merged entries stay as they are.
void CPageRecognizer::RefineIntervals(const TStave& stave, TIntervalWork& work,
                                      const TStaveRegions& regions) const {
    TIntervalList& list = *work.result;
    const int s = stave.spacing;
    // 1. The projection of the regions above and below together, without the known symbols.
    TShortRect area;
    // The joined rectangle also spans the stave between the two regions, which is why the level
    // below takes lineBandLevel into account.
    TShortRect::Union(area, regions.above, regions.below);
    m_rle.ClipShortRectToPage(area);
    int max = 0, mean = 0;
    if (!ProjectColumns(m_rle, area, work.projection, max, mean))
        return;
    SubtractKnownSymbols(*this, work.knownAbove, area, work.projection, work.projection2, s);
    SubtractKnownSymbols(*this, work.knownBelow, area, work.projection, work.projection2, s);
    // 2. The level.
    const int level = std::max(mean + ((max - mean) >> 2), stave.lineBandLevel + s);
    // The -1 outside the area is what stops the two widening loops below, since the level cannot
    // be negative: it is at least the mean plus a quarter of the distance to the maximum.
    auto value = [&](int x) {
        return x >= area.left && x < area.right ? int(work.projection[size_t(x - area.left)]) : -1;
    };
    // 3. Each entry widened over the columns reaching the level, overlapping neighbours joined.
    struct TSpan {
        int left, right;
    };
    std::vector<TSpan> spans;
    for (int e = list.First(); e < list.End(); e += TIntervalList::kEntryWords) {
        int l = std::max<int>(list.words[size_t(e)], area.left);
        int r = std::min<int>(list.words[size_t(e)] + list.words[size_t(e + 1)], area.right);
        if (l >= r)
            continue;
        while (value(r) >= level)
            ++r;
        while (value(l - 1) >= level)
            --l;
        // Only a true overlap joins two spans; spans that merely touch stay apart. Comparing with
        // the last span is enough because the merged entries come in order of their start.
        if (!spans.empty() && l < spans.back().right) {
            spans.back().left = std::min(spans.back().left, l);
            spans.back().right = std::max(spans.back().right, r);
        } else {
            spans.push_back({l, r});
        }
    }
    // 4. The rows of each span between the known symbols above and below it, cut into runs of ink.
    list.words[0] = int16_t(list.First());
    // The spans are a copy, so the merged entries could be dropped from the list just before and
    // their room used for the new ones.
    for (const TSpan& span : spans) {
        int top = area.top, bottom = area.bottom;
        auto meetsColumns = [&](const TShortRect& rect) {
            return rect.left < span.right && rect.right > span.left;
        };
        if (work.knownAbove)
            for (int e = TIntervalList::kHeaderWords; e < work.knownAbove->End();
                 e += TIntervalList::kEntryWords) {
                const TShortRect rect = work.knownAbove->RectAt(e);
                // With an area from row 20 to 220, a known symbol above that ends at 60 and one
                // below that starts at 180 leave rows 60 to 180. A symbol that reaches the area's
                // bottom does not move the top.
                if (meetsColumns(rect) && rect.bottom < bottom)
                    top = std::max<int>(top, rect.bottom);
            }
        if (work.knownBelow)
            for (int e = TIntervalList::kHeaderWords; e < work.knownBelow->End();
                 e += TIntervalList::kEntryWords) {
                const TShortRect rect = work.knownBelow->RectAt(e);
                if (meetsColumns(rect) && rect.top > top)
                    bottom = std::min<int>(bottom, rect.top);
            }
        TShortRect rows;
        rows.Set(span.left, top, span.right, bottom);
        if (rows.IsEmpty() || size_t(rows.Height()) > work.projection2.size())
            continue;
        int rmin = 0, rmax = 0, rmean = 0;
        m_rle.GetRowProjection(rows, rmin, rmax, rmean, work.projection2);
        const int n = rows.Height();
        // A row counts as empty only when the next one is blank too, so a single blank row does
        // not cut a run. For the same reason a run takes in the one blank row before its ink: the
        // counts 0 0 0 5 5 0 0 give a run of three rows from index 2.
        auto empty = [&](int i) {
            return work.projection2[size_t(i)] == 0 && (i + 1 >= n || work.projection2[size_t(i + 1)] == 0);
        };
        int i = 0;
        while (i < n) {
            if (empty(i)) {
                ++i;
                continue;
            }
            const int runStart = i;
            while (i < n && !empty(i))
                ++i;
            const int length = i - runStart;
            // The run must be longer than half a spacing, rounded up: at 13 it needs 8 rows. The
            // entry holds the span's columns, the run's length and its middle row; a run of 9 rows
            // from index 10 has its middle at (20 + 8) / 2 = 14, counted from top.
            if (length > s - (s >> 1) && !list.Append(span.left, span.right - span.left, length,
                                                      top + (2 * runStart + length - 1) / 2))
                return;
        }
    }
}

// Keeps the list sorted by x and, for equal x, by y. With (10, 5) and (20, 3) in the list, (20, 1)
// goes between them. An equal point is not dropped but placed in front of the one already there. A
// full list is left unchanged and answers 0.
int CPageRecognizer::InsertSortedPoint(const int16_t* point, TPointList& list) {
    const int end = list.End();
    if (end + TPointList::kEntryWords > TPointList::kMaxWords)
        return 0;
    const int x = point[0], y = point[1];
    int at = end;
    while (at > TPointList::kHeaderWords) {
        const int before = at - TPointList::kEntryWords;
        const int bx = list.words[size_t(before)], by = list.words[size_t(before + 1)];
        if (bx < x || (bx == x && by < y))
            break;
        at = before;
    }
    // The tail moves up within the same array, so it is copied from its end; a forward copy would
    // overwrite words not yet moved. The point is read after this shift and must not lie in the
    // list itself.
    std::copy_backward(list.words.begin() + at, list.words.begin() + end,
                       list.words.begin() + end + TPointList::kEntryWords);
    std::copy(point, point + TPointList::kEntryWords, list.words.begin() + at);
    list.words[0] = int16_t(end + TPointList::kEntryWords);
    // The second header word records where the latest point went, as a word index and not as an
    // entry number.
    list.words[1] = int16_t(at);
    return 1;
}
