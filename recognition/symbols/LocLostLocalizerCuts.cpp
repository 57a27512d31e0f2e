// The dispatcher's candidate search: bands around and between the staves, cut into boxes by repeated
// projections of the run-length page, and the candidate array those boxes are gathered in.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocLostLocalizer.h"

namespace {
// The lines of a stave at its first and last measured section.
struct TBandLines {
    int topMin;    // the higher top line of the two sections
    int bottomMax; // the lower bottom line of the two sections
    int topMax;    // the lower top line
    int bottomMin; // the higher bottom line
    int height;    // bottom line minus top line at the first section
};

// Reads the outer lines at the first and last section, so a tilted stave gives both its extreme
// and its inner edges. Tops 100 and 110 with bottoms 140 and 152 give topMin 100, topMax 110,
// bottomMin 140, bottomMax 152 and height 40. The clamps make a stave with no sections read
// section 0, and a section with no lines read y[0], which leaves a height of 0.
TBandLines MeasureStave(const TStave& stave) {
    const TStaveLines& first = stave.sections[0];
    const TStaveLines& last =
        stave.sections[size_t(std::clamp<int>(stave.sectionCount - 1, 0, TStave::kMaxSections - 1))];
    const int firstLines = std::clamp<int>(first.lineCount, 1, TStaveLines::kMaxLines);
    const int lastLines = std::clamp<int>(last.lineCount, 1, TStaveLines::kMaxLines);
    const int firstTop = first.y[0], lastTop = last.y[0];
    const int firstBottom = first.y[size_t(firstLines - 1)], lastBottom = last.y[size_t(lastLines - 1)];
    return TBandLines{std::min(firstTop, lastTop), std::max(firstBottom, lastBottom),
                      std::max(firstTop, lastTop), std::min(firstBottom, lastBottom),
                      std::max(0, firstBottom - firstTop)};
}

// True when the corner (x, y) lies inside c, edges included.
bool HoldsCorner(const CLocLostLocalizer::TCandidate& c, int x, int y) {
    return c.left <= x && x <= c.right && c.top <= y && y <= c.bottom;
}

// True when a corner of either rectangle lies inside the other.
bool Touches(const CLocLostLocalizer::TCandidate& a, const CLocLostLocalizer::TCandidate& b) {
    return HoldsCorner(b, a.left, a.top) || HoldsCorner(b, a.right, a.top) ||
           HoldsCorner(b, a.left, a.bottom) || HoldsCorner(b, a.right, a.bottom) ||
           HoldsCorner(a, b.left, b.top) || HoldsCorner(a, b.right, b.top) ||
           HoldsCorner(a, b.left, b.bottom) || HoldsCorner(a, b.right, b.bottom);
}

// The run-length rectangle (right and bottom exclusive) of an inclusive box, clipped to the page.
TShortRect ProjectionRect(const CRleImage& rle, const CLocLostLocalizer::TCandidate& box) {
    // The inclusive edge gains its one in 64 bits, so a right or bottom of INT32_MAX cannot
    // overflow before it is limited to the page.
    TShortRect rect;
    rect.Set(std::max(box.left, 0), std::max(box.top, 0),
             std::min<int64_t>(int64_t(box.right) + 1, rle.GetWidth()),
             std::min<int64_t>(int64_t(box.bottom) + 1, rle.GetHeight()));
    rle.ClipShortRectToPage(rect);
    return rect;
}
} // namespace

void CLocLostLocalizer::FindCandidates() {
    const int n = std::clamp<int>(m_staves.staveCount, 0, TStaveTable::kCapacity);
    if (n == 0)
        return;
    // Odd k is stave k / 2, even k the gap before it: with two staves, k = 0 lies above the first,
    // 2 between them and 4 below the last. Neighbouring bands overlap, so the same ink can be
    // boxed twice; AddCandidate unites such boxes when they touch.
    for (int k = 0; k <= 2 * n; ++k) {
        TPixelRect band;
        int window = 0;
        if (k % 2 == 1) {
            if ((m_flags & kStaveBands) == 0)
                continue;
            const TStave& stave = m_staves.staves[size_t(k / 2)];
            const TBandLines lines = MeasureStave(stave);
            // A stave band reaches half a stave height past the outer lines: lines from 100 to 140
            // give rows 80 to 160 and a window of 20 columns.
            band = TPixelRect{stave.leftEnd, std::max(0, lines.topMin - lines.height / 2), stave.rightEnd + 1,
                              lines.bottomMax + lines.height / 2 + 1};
            window = lines.height / 2;
        } else {
            if ((m_flags & kBetweenBands) == 0)
                continue;
            if (k == 0) {
                const TStave& stave = m_staves.staves[0];
                const TBandLines lines = MeasureStave(stave);
                band = TPixelRect{stave.leftEnd, 0, stave.rightEnd + 1, lines.topMin + 1};
                window = lines.height / 2;
            } else if (k == 2 * n) {
                const TStave& stave = m_staves.staves[size_t(n - 1)];
                const TBandLines lines = MeasureStave(stave);
                band = TPixelRect{stave.leftEnd, lines.bottomMax, stave.rightEnd + 1, m_page.bottom};
                window = lines.height / 2;
            } else {
                const TStave& above = m_staves.staves[size_t(k / 2 - 1)];
                const TStave& below = m_staves.staves[size_t(k / 2)];
                const TBandLines upper = MeasureStave(above);
                const TBandLines lower = MeasureStave(below);
                // The gap starts at the higher bottom line and ends at the lower top line, so that
                // tilted staves leave no wedge of it unscanned.
                band = TPixelRect{std::min(above.leftEnd, below.leftEnd), std::max(0, upper.bottomMin),
                                  std::max(above.rightEnd, below.rightEnd) + 1, lower.topMax + 1};
                window = (upper.height + lower.height) / 2 / 2;
            }
        }
        ScanBand(band, window);
    }
}

void CLocLostLocalizer::ScanBand(const TPixelRect& bandIn, int window) {
    TPixelRect band = bandIn;
    band.left = std::max(band.left, m_page.left);
    band.top = std::max(band.top, m_page.top);
    band.right = std::min(band.right, m_page.right);
    band.bottom = std::min(band.bottom, m_page.bottom);
    if (band.IsEmpty() || band.Width() > m_bandCapacity || !m_bandBuffer)
        return;
    const int width = band.Width();
    int16_t* v = m_bandBuffer.get();
    TShortRect rect;
    rect.Set(band.left, band.top, band.right, band.bottom);
    int min = 0, max = 0, mean = 0;
    std::fill(v, v + width, int16_t(0));
    m_rleImage.GetColumnProjection(rect, min, max, mean, std::span<int16_t>(v, size_t(width)));
    // Each column becomes its rise to the next column; the counts are at most the band height, so the
    // differences and their folded runs (which telescope) stay inside 16 bits.
    for (int i = 0; i + 1 < width; ++i)
        v[i] = int16_t(v[i + 1] - v[i]);
    // The last column has no neighbour to rise to, and its raw count must not be taken for an
    // edge.
    v[width - 1] = 0;
    FoldEdges(v, width);
    int s = 0;
    while (s < width) {
        // Column counts 0 0 3 8 8 2 0 have become 0 8 0 0 0 -8 0 after folding: the rise stands at
        // column 1, the fall at column 5, and their sum of 0 makes them a perfect pair.
        if (v[s] < kMinRise) {
            ++s;
            continue;
        }
        // The fall that balances this rise best within the window ends the symbol.
        int sum = v[s];
        int best = INT_MAX;
        int e = -1;
        const int end = int(std::min<int64_t>(width, int64_t(s) + std::max(window, 1)));
        for (int j = s + 1; j < end; ++j) {
            sum += v[j];
            if (v[j] < 0 && std::abs(sum) < best) {
                best = std::abs(sum);
                e = j;
            }
        }
        if (e < 0) {
            ++s;
            continue;
        }
        // A fall right after its rise encloses a single raised column, which is not cut.
        if (e > s + 1)
            CutRows(TCandidate{band.left + s, band.top, band.left + e, band.bottom - 1});
        // Going on from the middle lets a symbol that rises inside this one open its own box. As e
        // is greater than s, the scan moves by at least one column.
        s = (s + e) / 2 + 1;
    }
}

// Differences 3 5 0 -6 -2 become 8 0 0 0 -8: a soft edge spread over several columns counts as one
// step, placed at its outer side so that the box encloses all of it. A zero ends a run.
void CLocLostLocalizer::FoldEdges(int16_t* values, int count) {
    int i = 0;
    while (i < count) {
        if (values[i] > 0) {
            const int first = i;
            int sum = values[i++];
            while (i < count && values[i] > 0) {
                sum += values[i];
                values[i++] = 0;
            }
            values[first] = int16_t(std::clamp(sum, INT16_MIN, INT16_MAX));
        } else if (values[i] < 0) {
            int sum = 0;
            while (i < count && values[i] < 0) {
                sum += values[i];
                values[i++] = 0;
            }
            values[i - 1] = int16_t(std::clamp(sum, INT16_MIN, INT16_MAX));
        } else {
            ++i;
        }
    }
}

// A run opens strictly above the threshold but goes on while values equal it. With threshold 1,
// values 0 1 2 1 0 give first 2 and last 4: last is the entry that ended the run, or count - 1
// when the run reaches the end. The returned index is past the run, so a caller's loop moves on
// each time.
int CLocLostLocalizer::FindRun(int start, int count, int threshold, const int16_t* values, int& first,
                               int& last) {
    int i = std::max(start, 0);
    while (i < count && values[i] <= threshold)
        ++i;
    if (i >= count) {
        first = last = -1;
        return count;
    }
    first = i;
    while (i < count && values[i] >= threshold)
        ++i;
    if (i < count) {
        last = i;
        return i;
    }
    last = count - 1;
    return count;
}

// The first of three nested cuts, rows then columns then rows again, each narrowing the box for
// the next. Each level has its own buffer, because the inner cuts run while the outer loop is
// still reading its counts. A row needs two pixels to open a run.
void CLocLostLocalizer::CutRows(const TCandidate& box) {
    const TShortRect rect = ProjectionRect(m_rleImage, box);
    if (rect.IsEmpty())
        return;
    const int rows = rect.Height();
    EnsureBuffer(m_rowBuffer, m_rowCapacity, rows);
    int min = 0, max = 0, mean = 0;
    std::fill(m_rowBuffer.get(), m_rowBuffer.get() + rows, int16_t(0));
    m_rleImage.GetRowProjection(rect, min, max, mean, std::span<int16_t>(m_rowBuffer.get(), size_t(rows)));
    int first = -1, last = -1;
    for (int at = 0; at < rows;) {
        at = FindRun(at, rows, 1, m_rowBuffer.get(), first, last);
        if (first < 0)
            break;
        CutColumns(TCandidate{rect.left, rect.top + first, rect.right - 1, rect.top + last});
    }
}

void CLocLostLocalizer::CutColumns(const TCandidate& box) {
    const TShortRect rect = ProjectionRect(m_rleImage, box);
    if (rect.IsEmpty())
        return;
    const int columns = rect.Width();
    EnsureBuffer(m_columnBuffer, m_columnCapacity, columns);
    int min = 0, max = 0, mean = 0;
    std::fill(m_columnBuffer.get(), m_columnBuffer.get() + columns, int16_t(0));
    m_rleImage.GetColumnProjection(rect, min, max, mean,
                                   std::span<int16_t>(m_columnBuffer.get(), size_t(columns)));
    // A run of columns needs more ink than the box's emptiest column plus two pixels.
    const int threshold = min + 2;
    // Ink that runs through every column raises min and with it the threshold, so a long
    // horizontal line does not hold the box together. With min 0 a column of 3 pixels opens a run;
    // with min 5 it takes 8.
    int first = -1, last = -1;
    for (int at = 0; at < columns;) {
        at = FindRun(at, columns, threshold, m_columnBuffer.get(), first, last);
        if (first < 0)
            break;
        CutFinalRows(TCandidate{rect.left + first, rect.top, rect.left + last, rect.bottom - 1});
    }
}

// Projects the rows again over the narrower columns: a gap that a neighbour's ink had filled in
// CutRows can show here and split the box.
void CLocLostLocalizer::CutFinalRows(const TCandidate& box) {
    const TShortRect rect = ProjectionRect(m_rleImage, box);
    if (rect.IsEmpty())
        return;
    const int rows = rect.Height();
    EnsureBuffer(m_finalBuffer, m_finalCapacity, rows);
    int min = 0, max = 0, mean = 0;
    std::fill(m_finalBuffer.get(), m_finalBuffer.get() + rows, int16_t(0));
    m_rleImage.GetRowProjection(rect, min, max, mean, std::span<int16_t>(m_finalBuffer.get(), size_t(rows)));
    int first = -1, last = -1;
    for (int at = 0; at < rows;) {
        at = FindRun(at, rows, 1, m_finalBuffer.get(), first, last);
        if (first < 0)
            break;
        AddCandidate(TCandidate{box.left, rect.top + first, box.right, rect.top + last}, true);
    }
}

bool CLocLostLocalizer::MergeIntoCandidate(const TCandidate& box) {
    // Each union may touch further candidates: absorb them one after another (a loop in place of the
    // recursion through AddCandidate, so that a page of specks cannot exhaust the stack).
    TCandidate current = box;
    bool found = false;
    for (;;) {
        // The search starts from the end each time, since the grown box may touch candidates that
        // were passed over before. Each round removes one candidate, so the loop ends.
        int k = m_count - 1;
        while (k >= 0 && !Touches(m_candidates[size_t(k)], current))
            --k;
        if (k < 0)
            break;
        const TCandidate partner = m_candidates[size_t(k)];
        // The last candidate fills the gap, which is why partner was copied first; the array keeps
        // no order.
        m_candidates[size_t(k)] = m_candidates[size_t(m_count - 1)];
        --m_count;
        current.left = std::min(partner.left, current.left);
        current.top = std::min(partner.top, current.top);
        current.right = std::max(partner.right, current.right);
        current.bottom = std::max(partner.bottom, current.bottom);
        current.taken = false;
        found = true;
    }
    if (found)
        AddCandidate(current, false);
    return found;
}

// With merge set, a new box either stands clear of the stored candidates or is united with those
// it touches, so the search keeps its candidates clear of one another.
void CLocLostLocalizer::AddCandidate(const TCandidate& box, bool merge) {
    if (merge && MergeIntoCandidate(box))
        return;
    if (m_count >= m_capacity)
        Reserve(kCandidateGrowth);
    m_candidates[size_t(m_count++)] = box;
}
