/*
 * Searches for ledger lines by sliding a small box along the rows where one is expected and
 * measuring how black they are. FindLedgerLines runs the steps in a fixed order: ScanFirstRow
 * fills a segment list starting from the stave's outer line, ExtendRows lengthens it with rows
 * further out, and GroupIntoColumns turns it into columns. Both scans get their hits from
 * ScanBands and join overlapping ones through Collect, which holds one open segment until a
 * separate one arrives. Reaching the list's cap ends the search early but keeps the segments
 * already stored.
 */
#include "recognition/notes/LedgerLineFinder.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// A scan box is one and a half spacings wide: (3d + 1) / 2 columns.
int ScanWidth(int d) {
    return (3 * d + 1) / 2;
}
// Half the height of a scan box, a quarter spacing: (d + 2) / 4 rows; the box is 2q + 1 rows high.
int ScanHalfHeight(int d) {
    return (d + 2) / 4;
}
// Least distance of a further row from its reference line, half a spacing: (d + 1) / 2 rows.
int LeastRowGap(int d) {
    return (d + 1) / 2;
}
// Rows of one measured band; bands step by one row.
constexpr int kBandRows = 2;
// A band is dark when its black pixels exceed this share of its area, per mille.
constexpr int64_t kDarkPermille = 700;
// Columns between two scan boxes of a row.
constexpr int kScanStep = 2;

// The first x of the row xStart, xStart + step, ... whose scan box of width w can reach column 0.
int64_t FirstUsefulX(int64_t xStart, int w) {
    // A box ending left of column 0 is moved right in whole steps, so the walk visits the same
    // columns as it would without the skip. With xStart -40 and w 30, steps is 10 / 2 + 1 = 6 and
    // the walk starts at -28, whose box covers columns -28 to 1.
    if (xStart + w > 0)
        return xStart;
    const int64_t steps = (-w - xStart) / kScanStep + 1;
    return xStart + steps * kScanStep;
}

} // namespace

void TLedgerSegment::Merge(const TLedgerSegment& other) {
    const TBox joined = UnionBox(Box(), other.Box());
    x = joined.x, y = joined.y, width = joined.width, height = joined.height;
    // The mean is taken of two values at a time, so a later segment weighs more than the earlier
    // ones: bands 100, 102 and 104 merged in turn give 101, then 103.
    bandY = int32_t((int64_t(bandY) + other.bandY + 1) / 2);
    referenceY = int32_t((int64_t(referenceY) + other.referenceY + 1) / 2);
}

TBox LedgerLineFinder::ClipToPage(const TBox& box) const {
    if (box.IsEmpty())
        return TBox{};
    const int64_t left = std::max<int64_t>(box.x, 0);
    const int64_t top = std::max<int64_t>(box.y, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + box.width, m_hub.GetPageWidth());
    const int64_t bottom = std::min<int64_t>(int64_t(box.y) + box.height, m_hub.GetPageHeight());
    if (left >= right || top >= bottom)
        return TBox{};
    return TBox{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

TLedgerSegment LedgerLineFinder::ScanBands(const TBox& box, const CLocStaveParams& staveParams) const {
    TLedgerSegment result;
    const CRleImage* image = m_hub.GetRleImage();
    const TBox clipped = ClipToPage(box);
    if (image == nullptr || clipped.IsEmpty() || clipped.height < kBandRows)
        return result;
    // One row projection of the whole box gives every band: band i is rows i and i + 1.
    const std::span<int16_t> rows = CLocNote::ProjectionBuffer(staveParams, *image, 4);
    if (rows.size() < size_t(clipped.height))
        return result;
    int min, max, mean;
    image->GetRowProjection(ShortRectFromBox(clipped), min, max, mean, rows);
    if (max == 0)
        return result;
    const int64_t area = int64_t(kBandRows) * clipped.width;
    int count = 0;
    int64_t sum = 0;
    int first = 0, last = 0;
    for (int i = 0; i + kBandRows <= clipped.height; ++i) {
        const int64_t black = int64_t(rows[size_t(i)]) + rows[size_t(i + 1)];
        // The division truncates, so a band needs at least 701 per mille. For a box 30 columns
        // wide the area is 60: 42 black pixels give 700 and are passed over, 43 give 716 and
        // count.
        if (black * 1000 / area <= kDarkPermille)
            continue;
        if (count == 0)
            first = i;
        last = i;
        ++count;
        sum += clipped.y + i;
    }
    if (count == 0)
        return result;
    result.x = clipped.x;
    result.width = clipped.width;
    result.y = clipped.y + first;
    // Light bands between the first and last dark one lie inside the height but stay out of the
    // mean. Dark bands at i = 3, 4 and 5 in a box starting at row 100 give y 103, height 4 and
    // band y 104.
    result.height = last - first + kBandRows;
    result.bandY = int32_t(sum / count);
    return result;
}

bool LedgerLineFinder::Append(const TLedgerSegment& segment, std::vector<TLedgerSegment>& segments) {
    if (int(segments.size()) >= kMaxSegments)
        return false;
    segments.push_back(segment);
    return true;
}

bool LedgerLineFinder::Collect(TLedgerSegment& current, const TLedgerSegment& r,
                               std::vector<TLedgerSegment>& segments) {
    if (current.IsEmpty()) {
        current = r;
        return true;
    }
    // Scan boxes advance by 2 columns but are about 1.5 spacings wide, so neighbouring hits on one
    // line overlap and grow into one segment. A hit that shares columns but no rows starts a new
    // segment.
    if (current.Box().Intersects(r.Box())) {
        current.Merge(r);
        return true;
    }
    if (!Append(current, segments))
        return false;
    current = r;
    return true;
}

void LedgerLineFinder::ScanFirstRow(int xStart, int xEnd, bool above, const CLocStaveParams& staveParams,
                                    std::vector<TLedgerSegment>& segments) const {
    const TStave* stave = staveParams.GetStave();
    if (stave == nullptr || stave->spacing <= 0)
        return;
    const int d = stave->spacing;
    const int w = ScanWidth(d);
    const int q = ScanHalfHeight(d);
    // Boxes wholly left or right of the page find nothing; the walk skips them.
    const int64_t xLast = std::min<int64_t>(xEnd, int64_t(m_hub.GetPageWidth()) + w);
    TLedgerSegment current;
    for (int64_t x = FirstUsefulX(xStart, w); x + w <= xLast; x += kScanStep) {
        const TStaveLines lines = StaveLinesAt(*stave, int(x));
        const int n = lines.lineCount;
        const int referenceY = above ? lines.GetLineY(0) : lines.GetLineY(n - 1);
        // Positions count two per line distance from 0 at the top line: with five lines the bottom
        // line is 8, the first ledger line below is 10 and the one above is -2.
        const int targetY = lines.GetPositionY(above ? -2 : 2 * n);
        const TBox box = ClipToPage(TBox{int32_t(x), targetY - q, w, 2 * q + 1});
        if (box.IsEmpty())
            continue;
        TLedgerSegment r = ScanBands(box, staveParams);
        if (r.IsEmpty())
            continue;
        r.referenceY = referenceY;
        if (!Collect(current, r, segments))
            return;
    }
    if (!current.IsEmpty())
        Append(current, segments);
}

void LedgerLineFinder::ExtendRows(std::vector<TLedgerSegment>& segments,
                                  const CLocStaveParams& staveParams) const {
    const TStave* stave = staveParams.GetStave();
    if (stave == nullptr || stave->spacing <= 0)
        return;
    const int d = stave->spacing;
    const int w = ScanWidth(d);
    const int q = ScanHalfHeight(d);
    const CLocStave* record = m_hub.FindStaveByParams(&staveParams);
    const int staveNumber = record != nullptr ? record->GetStaveNumber() : -1;
    // The list grows while it is walked: every new segment is followed in turn.
    for (size_t i = 0; i < segments.size(); ++i) {
        // This is a copy because appending below may reallocate the vector.
        const TLedgerSegment s = segments[i];
        // The row's distance from its reference is repeated outward: a band at 180 measured from a
        // line at 200 aims at 160. The same formula works downward, so no direction flag is
        // needed.
        const int64_t target = 2 * int64_t(s.bandY) - s.referenceY;
        if (target - q < INT32_MIN || target + q > INT32_MAX)
            continue;
        const int64_t end = int64_t(s.x) + s.width;
        TLedgerSegment current;
        bool full = false;
        // Only boxes that fit wholly in the segment's columns are tried, so a further row is never
        // wider than the row it follows. A segment one box wide gets a single position.
        for (int64_t x = s.x; x + w <= end && !full; x += kScanStep) {
            const TBox box{int32_t(x), int32_t(target - q), w, 2 * q + 1};
            if (!m_hub.IsBoxInPage(box))
                continue;
            TLedgerSegment r = ScanBands(box, staveParams);
            if (r.IsEmpty())
                continue;
            // The reference must be set before the neighbour check, which reads the direction from
            // it and band y.
            r.referenceY = s.bandY;
            if (!IsBeforeNeighbourStave(r, staveNumber, d))
                continue;
            full = !Collect(current, r, segments);
        }
        if (full)
            return;
        if (!current.IsEmpty() && !Append(current, segments))
            return;
    }
}

bool LedgerLineFinder::IsBeforeNeighbourStave(const TLedgerSegment& segment, int staveNumber,
                                              int spacing) const {
    // A band this close to its reference could be the same ink found again, and the walk would not
    // move outward. At spacing 20 the gap must be at least 10 rows.
    if (std::abs(int64_t(segment.referenceY) - segment.bandY) < LeastRowGap(spacing))
        return false;
    if (segment.bandY < 0 || segment.bandY >= m_hub.GetPageHeight())
        return false;
    if (staveNumber < 0)
        return true;
    const bool downward = segment.referenceY < segment.bandY;
    const int neighbour = downward ? staveNumber + 1 : staveNumber - 1;
    if (neighbour < 0 || neighbour >= m_hub.GetStaveCount())
        return true;
    const CLocStave* record = m_hub.GetStave(neighbour);
    const TStave* stave = record != nullptr ? record->GetParams().GetStave() : nullptr;
    if (stave == nullptr)
        return true;
    // The neighbour's lines may slope, so they are read at the segment's middle column: x 100 and
    // width 30 give 114.
    const int centreX = int((2 * int64_t(segment.x) + segment.width - 1) / 2);
    const TStaveLines lines = StaveLinesAt(*stave, centreX);
    if (downward)
        return lines.GetLineY(0) > segment.bandY;
    return lines.GetLineY(lines.lineCount - 1) < segment.bandY;
}

void LedgerLineFinder::GroupIntoColumns(const std::vector<TLedgerSegment>& segments,
                                        std::vector<TLedgerColumn>& columns) {
    std::vector<TLedgerColumn> found;
    for (const TLedgerSegment& s : segments) {
        const TBox t{s.x, s.bandY, s.width, 1};
        const auto meets = [&t](const TBox& b) {
            return int64_t(b.x) < int64_t(t.x) + t.width && int64_t(t.x) < int64_t(b.x) + b.width;
        };
        // A line joins the first column in which it overlaps some line, not just the last one
        // added. A line that bridges two columns goes to the earlier one, and the two columns stay
        // separate.
        auto column = std::find_if(found.begin(), found.end(), [&meets](const TLedgerColumn& c) {
            return std::any_of(c.begin(), c.end(), meets);
        });
        if (column != found.end())
            column->push_back(t);
        else
            found.push_back(TLedgerColumn{t});
    }
    // Grouping ran on a separate list, so columns the caller already held take in no new lines.
    columns.insert(columns.end(), found.begin(), found.end());
}

void LedgerLineFinder::FindLedgerLines(int xStart, int xEnd, bool above, const CLocStaveParams& staveParams,
                                       std::vector<TLedgerColumn>& columns) const {
    // After ScanFirstRow: the segments of the first ledger row, left to right. After ExtendRows: behind them
    // the segments of every further row, each measured from the one before.
    std::vector<TLedgerSegment> segments;
    ScanFirstRow(xStart, xEnd, above, staveParams, segments);
    ExtendRows(segments, staveParams);
    GroupIntoColumns(segments, columns);
}
