/*
 * Follows every staff line across the page through its measured sections and records, column by
 * column, the black run found there when it is short enough to be bare line. Build fills one list
 * per line with at most one piece per column in increasing x, and the column queries depend on
 * that order for their binary search. CollectPieces first narrows the staves with FindStaveRange,
 * then groups neighbouring pieces that overlap the box. The runs it hands out point into the
 * index's own lists, so they must not be used after another Build or a Clear.
 */
#include "recognition/engine/StaveSegmentIndex.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"

namespace {

struct TLinePoint {
    int x;
    int y;
};

// The black run of column x through row y, or the nearer usable run just above or below the white gap
// there; false when there is none. A run longer than longest is unusable; a probe outside the page counts
// as such a run.
bool FindLineRun(const CRleImage& page, int x, int y, int longest, int& top, int& length) {
    const int height = page.GetHeight();
    if (x < 0 || x >= page.GetWidth() || y < 0 || y >= height)
        return false;
    // start goes in as the row to probe and comes back as the first row of the run around it; end
    // comes back as the row after its last.
    int start = y, end = 0;
    // A run through the row itself is returned whatever its length. Build rejects it when it is
    // too long, so a symbol crossing the line is not replaced by a thin run nearby.
    if (page.GetColumnRun(x, start, end) == 0) {
        top = start;
        length = end - start;
        return true;
    }
    // How far a neighbouring run may lie from the expected row: longest 10 allows 6 rows, and
    // longest 3 or less still allows 2.
    const int near = std::max(2, 2 * longest / 3);
    int bestTop = 0, bestLength = 0, bestDistance = std::numeric_limits<int>::max();
    // The run just above the gap.
    if (start - 1 >= 0) {
        // start is now the first row of the white gap, so the row before it is the last row of the
        // run above. Its distance is measured from that last row, the edge nearest to y.
        int aboveStart = start - 1, aboveEnd = 0;
        if (page.GetColumnRun(x, aboveStart, aboveEnd) == 0 && aboveEnd - aboveStart <= longest) {
            bestTop = aboveStart;
            bestLength = aboveEnd - aboveStart;
            bestDistance = y - (aboveEnd - 1);
        }
    }
    // The run just below it; the one above wins on equal distance.
    if (end < height) {
        int belowStart = end, belowEnd = 0;
        if (page.GetColumnRun(x, belowStart, belowEnd) == 0 && belowEnd - belowStart <= longest &&
            belowStart - y < bestDistance) {
            bestTop = belowStart;
            bestLength = belowEnd - belowStart;
            bestDistance = belowStart - y;
        }
    }
    // A length of 0 means that neither side offered a usable run.
    if (bestLength <= 0 || bestDistance > near)
        return false;
    top = bestTop;
    length = bestLength;
    return true;
}

} // namespace

void CStaveSegmentIndex::Build(const CRleImage& page, std::span<const TStave> staves) {
    m_staves.assign(staves.size(), {});
    for (size_t n = 0; n < staves.size(); ++n) {
        const TStave& stave = staves[n];
        // The first section decides how many lines are followed. The y arrays have room for
        // kMaxLines entries, so index k stays in bounds in the other sections whatever their own
        // counts say.
        const int lineCount = std::clamp(stave.FirstSection().lineCount, 1, TStaveLines::kMaxLines);
        const int sections = std::clamp(stave.sectionCount, 1, TStave::kMaxSections);
        // Integer division: spacing 21 gives a longest bare run of 10.
        const int longest = stave.spacing / 2;
        auto& lines = m_staves[n];
        lines.assign(size_t(lineCount), {});
        for (int k = 0; k < lineCount; ++k) {
            std::vector<TLinePoint> polyline;
            for (int i = 0; i < sections; ++i) {
                const TStaveLines& section = stave.sections[size_t(i)];
                polyline.push_back({section.x, section.y[size_t(k)]});
            }
            // A stave measured at one place only runs level from its left end to its right end.
            if (polyline.size() == 1)
                polyline = {{stave.leftEnd, polyline[0].y}, {stave.rightEnd, polyline[0].y}};
            std::vector<TBox>& pieces = lines[size_t(k)];
            for (size_t i = 0; i + 1 < polyline.size(); ++i) {
                const TLinePoint a = polyline[i], b = polyline[i + 1];
                // The extra 1 in span and rise spreads the steps evenly and keeps y between the
                // two ends. From (0, 100) to (99, 109) span is 100 and rise 10, so x 50 gives 105
                // and x 98 gives 109. On a level piece rise is 1 and the offset stays 0, so the
                // sign does not matter.
                const int64_t span = int64_t(b.x) - a.x + 1;
                const int64_t rise = std::abs(int64_t(b.y) - a.y) + 1;
                const int sign = b.y > a.y ? 1 : -1;
                // The right end is left out, so a column shared by two segments is traced once, by
                // the segment that begins there. A segment starting left of the page begins at
                // column 0 but keeps its slope from a.x.
                for (int x = std::max(a.x, 0); x < b.x && x < page.GetWidth(); ++x) {
                    const int y = int(a.y + sign * (rise * (int64_t(x) - a.x) / span));
                    // A piece is added only when its column lies right of the last one, which
                    // keeps the list strictly increasing even if the sections' x values repeat or
                    // step back.
                    int top = 0, length = 0;
                    if (FindLineRun(page, x, y, longest, top, length) && length <= longest &&
                        (pieces.empty() || pieces.back().x < x))
                        pieces.push_back(TBox{x, top, 1, length});
                }
            }
        }
    }
}

const std::vector<TBox>& CStaveSegmentIndex::GetLine(int n, int k) const {
    static const std::vector<TBox> kEmpty;
    if (n < 0 || size_t(n) >= m_staves.size() || k < 0 || size_t(k) >= m_staves[size_t(n)].size())
        return kEmpty;
    return m_staves[size_t(n)][size_t(k)];
}

std::pair<int, int> CStaveSegmentIndex::FindPiecesInColumns(const std::vector<TBox>& line, int x0, int x1) {
    auto byX = [](const TBox& piece, int x) { return piece.x < x; };
    const auto first = std::lower_bound(line.begin(), line.end(), x0, byX);
    // x1 is inclusive, so the search is for the first piece at x1 + 1 or later, computed in 64
    // bits to avoid overflow. For pieces at columns 3, 5, 6, 9 and the query 4..6 it finds indexes
    // 1 and 3, and the result is (1, 2).
    const auto after =
        std::lower_bound(first, line.end(), int(std::min<int64_t>(int64_t(x1) + 1, INT32_MAX)), byX);
    // With last below first, loops from first to last do nothing for an empty result.
    if (first == after)
        return {0, -1};
    return {int(first - line.begin()), int(after - line.begin()) - 1};
}

int CStaveSegmentIndex::FindLowestPiece(const std::vector<TBox>& line, int first, int last) {
    // The range is cut to the list, so the (0, -1) of an empty column search passes through and
    // yields -1.
    first = std::max(first, 0);
    last = std::min(last, int(line.size()) - 1);
    int best = -1;
    for (int i = first; i <= last; ++i) {
        const TBox& piece = line[size_t(i)];
        if (best < 0 || piece.y + piece.height - 1 > line[size_t(best)].y + line[size_t(best)].height - 1)
            best = i;
    }
    return best;
}

// Relies on the staves being ordered from top to bottom. A box in the gap between staves 2 and 3,
// with pieces of both in its columns, gets first 3 and last 2: a reversed range, which means that
// it touches no stave.
std::pair<int, int> CStaveSegmentIndex::FindStaveRange(const TBox& box) const {
    const int x0 = box.x, x1 = box.x + box.width - 1;
    const int boxBottom = box.y + box.height - 1;
    int firstStave = -1, lastStave = -1;
    // Searches downward for the first stave whose bottom line reaches the box's top row or lies
    // below it. Staves without pieces of that line in the box's columns are passed over.
    for (size_t n = 0; n < m_staves.size() && firstStave < 0; ++n) {
        if (m_staves[n].empty())
            continue;
        const std::vector<TBox>& bottomLine = m_staves[n].back();
        const auto [first, last] = FindPiecesInColumns(bottomLine, x0, x1);
        const int lowest = FindLowestPiece(bottomLine, first, last);
        if (lowest >= 0 && bottomLine[size_t(lowest)].y + bottomLine[size_t(lowest)].height - 1 >= box.y)
            firstStave = int(n);
    }
    // The mirror search runs upward for the first stave whose top line starts at or above the
    // box's last row. The index is unsigned, so it is tested before it is decremented.
    for (size_t n = m_staves.size(); n-- > 0 && lastStave < 0;) {
        if (m_staves[n].empty())
            continue;
        const std::vector<TBox>& topLine = m_staves[n].front();
        const auto [first, last] = FindPiecesInColumns(topLine, x0, x1);
        int highest = -1;
        for (int i = first; i <= last; ++i)
            if (highest < 0 || topLine[size_t(i)].y < topLine[size_t(highest)].y)
                highest = i;
        if (highest >= 0 && boxBottom >= topLine[size_t(highest)].y)
            lastStave = int(n);
    }
    if (firstStave < 0 || lastStave < 0)
        return {-1, -2};
    return {firstStave, lastStave};
}

void CStaveSegmentIndex::CollectPieces(const TBox& box, std::vector<TPieceRun>& out) const {
    const auto [firstStave, lastStave] = FindStaveRange(box);
    // The test n >= 0 and the upper bound together skip both the missing range (-1, -2) and a
    // reversed one.
    for (int n = firstStave; n >= 0 && n <= lastStave; ++n) {
        for (const std::vector<TBox>& line : m_staves[size_t(n)]) {
            const auto [first, last] = FindPiecesInColumns(line, box.x, box.x + box.width - 1);
            int runStart = -1;
            // Going one step past last closes a run that reaches the end of the range. The bounds
            // test in overlaps comes first, so that extra index is not read from the list.
            for (int i = first; i <= last + 1; ++i) {
                const bool overlaps = i <= last && line[size_t(i)].Intersects(box);
                if (overlaps && runStart < 0)
                    runStart = i;
                if (!overlaps && runStart >= 0) {
                    // i is the first piece that does not overlap, which makes the stored end
                    // exclusive.
                    out.push_back({&line, runStart, i});
                    runStart = -1;
                }
            }
        }
    }
}
