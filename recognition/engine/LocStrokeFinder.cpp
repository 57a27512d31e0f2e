/*
 * Searches the regions around a stave for narrow, tall black strokes. Run derives pixel thresholds
 * from the stave's spacing, then scans each region: a jump in the column projection gives a start
 * column, and each black run there is grown into a rectangle by measuring its height, then its
 * width. The rectangle must pass the stave test and the known items, which may shorten it, before
 * AddStroke merges it into a stored stroke or inserts it. The private steps read thresholds and
 * stave pointers that Run sets, so they depend on it.
 */
#include "recognition/engine/LocStrokeFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/engine/IntervalList.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"

namespace {

// Top and bottom line of a stave at column x.
void LinesAt(const TStave& stave, int x, int& top, int& bottom) {
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    top = lines.y[0];
    bottom = lines.y[size_t(std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1)];
}

// Equal edges count as inside, so two identical rectangles contain each other.
bool Contains(const TShortRect& outer, const TShortRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

bool SortsBefore(const TShortRect& a, const TShortRect& b) {
    return a.left < b.left || (a.left == b.left && a.top < b.top);
}

} // namespace

// The image is held by reference and the area by pointer, so both must outlive the finder's scans.
CLocStrokeFinder::CLocStrokeFinder(const CRleImage& image, const ILocAreaOwner* area)
    : m_image(image), m_area(area) {}

void CLocStrokeFinder::SetStave(int n) {
    if (n != m_stave)
        Clear();
    m_stave = ClampToShort(n);
}

void CLocStrokeFinder::SetKnownItems(std::span<const TShortRect> itemsA, std::span<const TShortRect> itemsB) {
    m_itemsA = itemsA;
    m_itemsB = itemsB;
}

// The staves are kept by pointer and IsNearestStave still reads them after the call, so they must
// stay valid as long as that test is used.
int CLocStrokeFinder::Run(const TStave* previous, const TStave& current, const TStave* next,
                          std::span<int16_t> projection, const TStaveRegions& regions, int widthLimit) {
    m_previous = previous;
    m_current = &current;
    m_next = next;
    m_projection = projection;
    m_window = 1;
    // With a spacing of 20, a rise must exceed 8 pixels and white gaps of up to 6 rows are
    // bridged.
    m_riseThreshold = ClampToShort(int64_t(0.4 * current.spacing));
    m_gapTolerance = ClampToShort(int64_t(0.3 * current.spacing));
    m_extension = 4;
    if (widthLimit == -1)
        widthLimit = std::max(int(std::trunc((current.lineBandLevel / 5 + 2) * 1.3)), 6);
    m_maxWidth = ClampToShort(widthLimit);
    for (const TShortRect* region : {&regions.above, &regions.stave, &regions.below})
        ScanRegion(*region);
    return 1;
}

// Answers the distance from b to the column where the count jumps, 0 for no jump. With a threshold
// of 8, counts 3 and 12 are a rise, 3 and 11 are not.
int CLocStrokeFinder::FindRise(int b, std::span<const int16_t> projection, int columns) const {
    auto value = [&](int i) { return i >= 0 && i < columns ? int(projection[size_t(i)]) : 0; };
    // Black at the region's left edge has no lower column before it, so a high count there is a
    // rise by itself.
    if (b <= m_window && value(b) > m_riseThreshold)
        return 1;
    for (int i = 1; i <= m_window; ++i)
        if (value(b) < value(b + i) - m_riseThreshold)
            return i;
    return 0;
}

bool CLocStrokeFinder::FindRun(int x, int y, int end, int& top, int& bottom) const {
    // The first black run at or below y.
    int from = y;
    bool found = false;
    while (from < end && !found) {
        int start = from, runEnd = 0;
        const int gap = m_image.GetColumnRun(x, start, runEnd);
        // A run that does not advance would keep this loop going forever, so it ends the search.
        if (runEnd <= from)
            return false;
        if (gap == 0) {
            top = start;
            bottom = runEnd;
            found = true;
        }
        from = runEnd;
    }
    if (!found)
        return false;
    // Short white gaps inside the stroke are bridged.
    const int height = m_image.GetHeight();
    // end limits only where the run is looked for; bridging may carry bottom past it, down to the
    // image height. A gap that reaches the last row is not bridged.
    while (bottom < height) {
        int gap = bottom, gapEnd = 0;
        if (m_image.GetColumnRun(x, gap, gapEnd) != 1 || gapEnd - gap > m_gapTolerance || gapEnd >= height)
            break;
        int next = gapEnd, nextEnd = 0;
        if (m_image.GetColumnRun(x, next, nextEnd) != 0 || nextEnd <= next)
            break;
        bottom = nextEnd;
    }
    return true;
}

// Probes the middle row in the start column and the m_extension columns after it, and takes the
// union of the runs met, so a slightly leaning stroke gets its full height. The rectangle can only
// grow here; it must end up taller than one line spacing.
bool CLocStrokeFinder::MeasureHeight(TShortRect& rect) const {
    const int middle = (rect.top + rect.bottom) / 2;
    int top = rect.top, bottom = rect.bottom;
    for (int x = rect.left; x <= rect.left + m_extension; ++x) {
        int y = middle, end = 0;
        if (m_image.GetColumnRun(x, y, end) != 0)
            continue;
        int runTop = 0, runBottom = 0;
        if (!FindRun(x, middle, middle + 1, runTop, runBottom))
            continue;
        top = std::min(top, runTop);
        bottom = std::max(bottom, runBottom);
    }
    rect.top = ClampToShort(top);
    rect.bottom = ClampToShort(bottom);
    return rect.bottom - rect.top > m_current->spacing;
}

// Needs the final top and bottom from MeasureHeight, because the black pixels are counted between
// those rows only.
bool CLocStrokeFinder::MeasureWidth(TShortRect& rect, const TShortRect& region) const {
    auto count = [&](int x) {
        const int16_t* record = m_image.GetColumnRecord(x);
        return record ? CRleImage::CountRecordBlack(rect.top, rect.bottom, record) : 0;
    };
    // The stroke ends at the first fall of the candidate's column projection by the threshold.
    int right = region.right;
    // With a threshold of 8 and counts 60, 58, 12, the third column is the fall and becomes the
    // exclusive right edge, giving a width of 2. Without a fall the stroke reaches the region's
    // edge and is usually too wide.
    for (int x = rect.left + 1; x < region.right; ++x) {
        bool fall = false;
        for (int i = 1; i <= m_window && !fall; ++i)
            fall = count(x - i) - count(x) >= m_riseThreshold;
        if (fall) {
            right = x;
            break;
        }
    }
    // Its left edge takes in the columns to its left that are black over the whole height.
    int left = rect.left;
    const int height = rect.bottom - rect.top;
    while (left > 0 && count(left - 1) >= height)
        --left;
    rect.left = ClampToShort(left);
    rect.right = ClampToShort(right);
    return left < right && right - left < m_maxWidth;
}

// Compares vertical gaps at the rectangle's middle column, since staves may slope. With this stave
// at 400 to 480 and the previous one at 200 to 280, a stroke at 300 to 360 is 40 from this stave
// but 20 from the other, so it fails.
bool CLocStrokeFinder::IsNearestStave(const TShortRect& rect) const {
    if (!m_current)
        return false;
    const int x = (rect.left + rect.right) / 2;
    int t = 0, u = 0;
    LinesAt(*m_current, x, t, u);
    int f = 0;
    if (rect.bottom < t) {
        f = t - rect.bottom;
    } else if (rect.bottom > u) {
        f = rect.top < t ? std::min(t - rect.top, rect.bottom - u) : rect.top - u;
    } else {
        if (rect.top >= t)
            return true;
        // Zero or negative: the stroke reaches into this stave from above, which beats a neighbour
        // it does not touch.
        f = t - rect.bottom;
    }
    // A missing neighbour counts as 1000 rows away.
    int above = 1000, below = 1000;
    if (m_previous) {
        int pt = 0, pb = 0;
        LinesAt(*m_previous, x, pt, pb);
        above = rect.top > pt ? rect.top - pb : pt - rect.top;
    }
    if (m_next) {
        int nt = 0, nb = 0;
        LinesAt(*m_next, x, nt, nb);
        below = rect.bottom < nb ? nt - rect.bottom : rect.bottom - nb;
    }
    return std::min(above, below) >= f;
}

// Cuts the rectangle in place, so the caller stores the shortened stroke and later items are
// tested against what is left.
bool CLocStrokeFinder::PassesKnownItems(TShortRect& rect, std::span<const TShortRect> items) const {
    for (const TShortRect& item : items) {
        if (item.IsEmpty() || !rect.OverlapsHorizontally(item) || item.bottom <= rect.top ||
            item.top >= rect.bottom)
            continue;
        if (Contains(item, rect))
            return false;
        if (item.top <= rect.top) {
            rect.top = item.bottom;
        } else if (item.bottom >= rect.bottom) {
            // An item strictly inside the height splits the stroke and the longer piece stays, the
            // upper one on a tie. For a stroke at 100 to 200 and an item at 130 to 140, the pieces
            // are 30 and 60, so top becomes 140.
            rect.bottom = item.top;
        } else if (item.top - rect.top >= rect.bottom - item.bottom) {
            rect.bottom = item.top;
        } else {
            rect.top = item.bottom;
        }
    }
    if (m_area && !m_area->IsAreaFree(rect))
        return false;
    // Also rejects a stroke whose whole height was cut away by a narrower item.
    return rect.bottom - rect.top > m_current->spacing;
}

void CLocStrokeFinder::ScanRegion(const TShortRect& given) {
    TShortRect region = given;
    m_image.ClipShortRectToPage(region);
    if (region.IsEmpty() || size_t(region.Width()) > m_projection.size())
        return;
    int min = 0, max = 0, mean = 0;
    m_image.GetColumnProjection(region, min, max, mean, m_projection);
    if (max < m_riseThreshold)
        return;
    const int columns = region.Width();
    for (int b = columns - m_window; b >= 0; --b) {
        const int d = FindRise(b, m_projection, columns);
        if (d == 0)
            continue;
        bool seen = false;
        for (int i = 1; i < m_window && !seen; ++i)
            seen = b - i >= 0 && FindRise(b - i, m_projection, columns) == i + d;
        if (seen)
            continue;
        const int x = region.left + b + d;
        if (x >= region.right)
            continue;
        int y = region.top, top = 0, bottom = 0;
        while (y < region.bottom && FindRun(x, y, region.bottom, top, bottom)) {
            TShortRect candidate;
            candidate.Set(x, top, x, bottom);
            TShortRect rect = candidate;
            if (!MeasureHeight(rect)) {
                y = bottom + 1;
                continue;
            }
            if (MeasureWidth(rect, region)) {
                if (IsNearestStave(rect) && PassesKnownItems(rect, m_itemsB) &&
                    PassesKnownItems(rect, m_itemsA))
                    AddStroke(rect);
            } else {
                // Once more without bridging gaps: a stroke that ran into a neighbour through a short gap.
                const int16_t tolerance = m_gapTolerance;
                // FindRun reads the tolerance from the member, so it is changed for this attempt
                // and restored before the next run is sought. The candidate keeps the extent found
                // with bridging; only what MeasureHeight adds is affected.
                m_gapTolerance = 0;
                rect = candidate;
                const bool measured = MeasureHeight(rect) && MeasureWidth(rect, region);
                m_gapTolerance = tolerance;
                if (measured && IsNearestStave(rect) && PassesKnownItems(rect, m_itemsB))
                    AddStroke(rect);
            }
            y = bottom + 1;
        }
    }
}

// Touching edges count as overlap. Strokes at 100 to 200 and 110 to 205 differ by 10% and 5% of
// the taller height and are joined.
bool CLocStrokeFinder::MergeStrokes(int i, const TShortRect& rect) {
    TShortRect& entry = m_strokes[size_t(i)];
    if (std::max(entry.left, rect.left) > std::min(entry.right, rect.right) ||
        std::max(entry.top, rect.top) > std::min(entry.bottom, rect.bottom))
        return false;
    const double m = std::max(entry.Height(), rect.Height());
    if (m <= 0)
        return false;
    if (std::abs(entry.bottom - rect.bottom) / m < 0.2 && std::abs(entry.top - rect.top) / m < 0.2) {
        const int16_t left = entry.left;
        TShortRect joined;
        joined.left = std::min(entry.left, rect.left);
        joined.top = std::min(entry.top, rect.top);
        joined.right = std::max(entry.right, rect.right);
        joined.bottom = std::max(entry.bottom, rect.bottom);
        entry = joined;
        if (entry.left != left)
            MoveToSortedPlace(i);
        return true;
    }
    // Pieces in the same columns are joined end to end, whatever their heights: 100 to 160 and 150
    // to 220 become 100 to 220.
    if (std::abs(entry.left - rect.left) <= 1 && std::abs(entry.right - rect.right) <= 1) {
        const int16_t top = entry.top;
        entry.top = std::min(entry.top, rect.top);
        entry.bottom = std::max(entry.bottom, rect.bottom);
        if (entry.top != top)
            MoveToSortedPlace(i);
        return true;
    }
    return false;
}

// Closes the gap at i first, which frees the last slot, then shifts the later strokes up by one.
// The stroke is copied beforehand because the shift overwrites its slot.
void CLocStrokeFinder::MoveToSortedPlace(int i) {
    const TShortRect moved = m_strokes[size_t(i)];
    auto begin = m_strokes.begin();
    std::copy(begin + i + 1, begin + m_count, begin + i);
    int at = m_count - 1;
    while (at > 0 && SortsBefore(moved, m_strokes[size_t(at - 1)]))
        --at;
    std::copy_backward(begin + at, begin + m_count - 1, begin + m_count);
    m_strokes[size_t(at)] = moved;
}

int CLocStrokeFinder::AddStroke(const TShortRect& rect) {
    // A full list refuses even a stroke that could be merged; this also guarantees the free slot
    // that the shift below needs.
    if (m_count >= kMaxStrokes)
        return 0;
    for (int i = m_count - 1; i >= 0; --i)
        if (MergeStrokes(i, rect))
            return 1;
    int at = m_count;
    while (at > 0 && SortsBefore(rect, m_strokes[size_t(at - 1)]))
        --at;
    auto begin = m_strokes.begin();
    std::copy_backward(begin + at, begin + m_count, begin + m_count + 1);
    m_strokes[size_t(at)] = rect;
    ++m_count;
    return 1;
}

void CLocStrokeFinder::RemoveNestedStrokes() {
    int i = 0;
    auto remove = [&](int k) {
        std::copy(m_strokes.begin() + k + 1, m_strokes.begin() + m_count, m_strokes.begin() + k);
        --m_count;
    };
    // After a removal i stays, so the survivor is compared with its new right neighbour. Nested
    // strokes with another stroke between them are not compared.
    while (i + 1 < m_count) {
        if (Contains(m_strokes[size_t(i + 1)], m_strokes[size_t(i)]))
            remove(i);
        else if (Contains(m_strokes[size_t(i)], m_strokes[size_t(i + 1)]))
            remove(i + 1);
        else
            ++i;
    }
}
