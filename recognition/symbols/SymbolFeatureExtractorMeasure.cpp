#include <algorithm>
#include <climits>
#include <cstdlib>

#include "recognition/engine/RleImage.h"
#include "recognition/symbols/SymbolFeatureExtractor.h"

namespace {

constexpr int kThinSide = 5;     // a counter's left side thinner than this (pixels) ...
constexpr int kThinSideRows = 5; // ... on more rows than this is no head's side
// A gap wider than this (box widths) under the top row or over the bottom row opens the head.
constexpr double kOpenEdgeGap = 0.4;
constexpr int kMinLineRows = 9;         // a line through a head may be this thick (pixels) ...
constexpr int kLineBandPerLine = 5;     // ... or its line thickness (the band level per line) + kLineSlack
constexpr int kLineSlack = 2;           // rows a line through a head may exceed the stave line thickness by
constexpr double kFlatHalf = 0.3;       // a half counter lower than this (spacings) has no rise
constexpr double kMaxHalfCounter = 0.8; // a half counter higher than this (spacings) is no head's
constexpr int kWideStroke = 3;          // a run this wide (pixels) is a stroke on its own
constexpr double kTallStroke = 0.2;     // a narrower run is a stroke when taller than this, spacings
constexpr int kManyStrokes = 9;         // the count of a row with ink in the middle of the head

} // namespace

bool CSymbolFeatureExtractor::RowRun(int x, int y, int& start, int& end) const {
    const int width = m_rleImage.GetWidth();
    if (x < 0 || x >= width || y < 0 || y >= m_rleImage.GetHeight()) {
        start = x;
        end = x + 1;
        return true;
    }
    start = x;
    const int paper = m_rleImage.GetRowRun(start, end, y);
    if (paper == 0 && end > x)
        return false;
    if (end <= x) { // past the last run of the row (or a row without ink): paper to the page's edge
        start = paper == 0 ? end : 0;
        end = width;
    }
    return true;
}

bool CSymbolFeatureExtractor::ColumnRun(int x, int y, int& start, int& end) const {
    const int height = m_rleImage.GetHeight();
    if (x < 0 || x >= m_rleImage.GetWidth() || y < 0 || y >= height) {
        start = y;
        end = y + 1;
        return true;
    }
    start = y;
    const int paper = m_rleImage.GetColumnRun(x, start, end);
    if (paper == 0 && end > y)
        return false;
    if (end <= y) {
        start = paper == 0 ? end : 0;
        end = height;
    }
    return true;
}

int CSymbolFeatureExtractor::ColumnInk(int x, int y, int clipTop, int clipBottom) const {
    int start = 0, end = 0;
    if (ColumnRun(x, y, start, end))
        return 0;
    return std::max(0, std::min(end, clipBottom) - std::max(start, clipTop));
}

bool CSymbolFeatureExtractor::RowIsInkAcross(int left, int right, int y) const {
    int start = 0, end = 0;
    return !RowRun(left, y, start, end) && end >= right;
}

void CSymbolFeatureExtractor::FindLineThrough(const TPixelRect& box) {
    m_lineThrough = false;
    m_lineY = 0;
    m_lineThickness = 0;
    const int middle = (box.top + box.bottom) / 2;
    const int reach = box.Height() / 4;
    int found = -1;
    for (int d = 0; d <= reach && found < 0; ++d) {
        if (RowIsInkAcross(box.left, box.right, middle - d) && middle - d >= box.top)
            found = middle - d;
        else if (d > 0 && middle + d < box.bottom && RowIsInkAcross(box.left, box.right, middle + d))
            found = middle + d;
    }
    if (found < 0)
        return;
    int first = found, last = found;
    while (first > box.top && RowIsInkAcross(box.left, box.right, first - 1))
        --first;
    while (last + 1 < box.bottom && RowIsInkAcross(box.left, box.right, last + 1))
        ++last;
    m_lineThickness = last - first + 1;
    m_lineY = first + (last - first) / 2;
    // A line near the head's top or bottom edge is a ledger or stave line touching it, not crossing it.
    const int toEdge = std::min(m_lineY - box.top, box.bottom - 1 - m_lineY);
    m_lineThrough = toEdge >= std::abs(m_lineY - middle);
}

CSymbolFeatureExtractor::TCounter CSymbolFeatureExtractor::MeasureCounterIn(const TPixelRect& box) const {
    TCounter counter;
    const int centre = (box.left + box.right) / 2;
    const int middle = (box.top + box.bottom) / 2;

    // The counter's rows: the paper at the middle row, column by column from the centre to the right,
    // until ink lies wholly inside the rows found so far.
    int first = INT_MAX, last = INT_MIN;
    for (int x = centre; x < box.right; ++x) {
        int start = 0, end = 0;
        const bool paper = ColumnRun(x, middle, start, end);
        start = std::max(start, box.top);
        end = std::min(end, box.bottom);
        if (!paper) {
            if (first <= last && start > first && end - 1 < last)
                break;
            continue;
        }
        first = std::min(first, start);
        last = std::max(last, end - 1);
    }
    counter.width = 0;
    if (first <= last) {
        int widest = 0, sum = 0, thinSides = 0;
        for (int y = first; y <= last; ++y) {
            int start = 0, end = 0;
            if (!RowRun(centre, y, start, end))
                continue;
            start = std::max(start, box.left);
            end = std::min(end, box.right);
            widest = std::max(widest, end - start);
            sum += end - start;
            int side = 0;
            if (start > box.left) {
                int sideStart = 0, sideEnd = 0;
                RowRun(start - 1, y, sideStart, sideEnd);
                side = start - std::max(sideStart, box.left);
            }
            if (side < kThinSide)
                ++thinSides;
        }
        counter.width = thinSides > kThinSideRows ? 0 : widest;
        counter.meanWidth = sum / (last - first + 1);
    }

    // The counter's height and how its top edge runs, across the first paper gap at or below the middle.
    counter.height = 0;
    counter.rise = 1;
    int row = middle;
    int start = 0, end = 0;
    while (row < box.bottom && !RowRun(centre, row, start, end))
        ++row;
    if (row >= box.bottom)
        return counter;
    start = std::max(start, box.left);
    end = std::min(end, box.right);
    if (end <= start)
        return counter;
    int rises = 0, previousTop = 0;
    for (int x = start; x < end; ++x) {
        int top = 0, bottom = 0;
        ColumnRun(x, row, top, bottom);
        top = std::max(top, box.top);
        bottom = std::min(bottom, box.bottom);
        counter.height = std::max(counter.height, bottom - top);
        if (x > start && top < previousTop)
            ++rises;
        previousTop = top;
    }
    counter.rise = double(rises) / (end - start);
    return counter;
}

bool CSymbolFeatureExtractor::MeasureCounter(const TPixelRect& box) {
    const double sp = m_spacing;
    TCounter counter;
    if (!m_lineThrough) {
        counter = MeasureCounterIn(box);
    } else {
        // The counter on each side of the line, the line taken no thicker than a stave line allows.
        const int maxThickness =
            std::max(m_stave.lineBandLevel / kLineBandPerLine + kLineSlack, kMinLineRows);
        int lineTop = m_lineY, lineBottom = m_lineY + 1;
        while (lineTop > box.top && lineBottom - lineTop < maxThickness &&
               RowIsInkAcross(box.left, box.right, lineTop - 1))
            --lineTop;
        while (lineBottom < box.bottom && lineBottom - lineTop < maxThickness &&
               RowIsInkAcross(box.left, box.right, lineBottom))
            ++lineBottom;
        int halves = 0;
        counter = TCounter{0, 0, 0, 0};
        for (const TPixelRect& half : {TPixelRect{box.left, box.top, box.right, lineTop},
                                       TPixelRect{box.left, lineBottom, box.right, box.bottom}}) {
            if (half.IsEmpty())
                continue;
            TCounter part = MeasureCounterIn(half);
            if (part.height <= 0 || part.height > kMaxHalfCounter * sp)
                return false;
            if (part.height < kFlatHalf * sp)
                part.rise = 0;
            ++halves;
            counter.width = std::max(counter.width, part.width);
            counter.meanWidth = std::max(counter.meanWidth, part.meanWidth);
            counter.height += part.height;
            counter.rise = std::max(counter.rise, part.rise);
        }
        if (halves == 2)
            counter.height += lineBottom - lineTop;
    }
    // Paper under the top row or over the bottom row, inside the head and wide: the head is open.
    const int centre = (box.left + box.right) / 2;
    for (int y : {box.top + 1, box.bottom - 2}) {
        int start = 0, end = 0;
        if (y >= box.top && y < box.bottom && RowRun(centre, y, start, end) && start > box.left &&
            end < box.right && end - start > kOpenEdgeGap * box.Width())
            counter.width = -1;
    }
    m_counterWidth = int16_t(std::clamp(counter.width, -1, int(INT16_MAX)));
    m_counterHeight = int16_t(std::clamp(counter.height, -1, int(INT16_MAX)));
    m_riseRatio = counter.rise;
    m_meanCounterWidth = counter.meanWidth;
    return true;
}

int CSymbolFeatureExtractor::CountRowStrokes(const TPixelRect& box, int y) const {
    const double sp = m_spacing;
    int count = 0;
    for (int x = box.left; x < box.right;) {
        int start = 0, end = 0;
        const bool paper = RowRun(x, y, start, end);
        start = std::max(start, box.left);
        end = std::min(end, box.right);
        if (!paper && (end - start >= kWideStroke ||
                       ColumnInk((start + end) / 2, y, INT_MIN, INT_MAX) > kTallStroke * sp))
            ++count;
        x = std::max(end, x + 1);
    }
    return count;
}

int CSymbolFeatureExtractor::CountStrokes(const TPixelRect& box) const {
    const double sp = m_spacing;
    const int quarter = box.Height() / 4;
    int strokes = CountRowStrokes(box, box.top + quarter);
    if (strokes > 2)
        return strokes;
    // The middle row crosses the head's two sides; ink reaching towards the centre is something else.
    const int middle = (box.top + box.bottom) / 2;
    const int centre = (box.left + box.right) / 2;
    int count = 0;
    for (int x = box.left; x < box.right;) {
        int start = 0, end = 0;
        const bool paper = RowRun(x, middle, start, end);
        start = std::max(start, box.left);
        end = std::min(end, box.right);
        x = std::max(end, x + 1);
        if (paper || end - start < kWideStroke)
            continue;
        if (m_lineThrough && ColumnInk((start + end) / 2, middle, INT_MIN, INT_MAX) <= kTallStroke * sp)
            continue;
        ++count;
        const int outer = end - 1 < centre ? start : (start > centre ? end - 1 : start);
        const int toEdge = std::min(outer - box.left, box.right - 1 - outer);
        if (std::abs(outer - centre) < toEdge)
            count = kManyStrokes;
    }
    strokes = std::max(strokes, count);
    if (strokes > 2)
        return strokes;
    return std::max(strokes, CountRowStrokes(box, box.bottom - 1 - quarter));
}
