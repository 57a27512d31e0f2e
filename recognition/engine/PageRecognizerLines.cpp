// The long-line search of the staff-line stage: long horizontal lines crossing the middle of the page, their
// real ends, and the clean-up of the list before staves are built from it.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

// The black runs of a row record; a closing empty pair is not a run.
class CRowRuns {
public:
    explicit CRowRuns(const int16_t* record) {
        if (record == nullptr)
            return;
        m_pairs = record + RunRecord::FirstPair;
        m_count = (RecordLength(record) - RunRecord::HeaderWords) / 2;
        while (m_count > 0 && Start(m_count - 1) >= End(m_count - 1))
            --m_count;
    }
    int Count() const { return m_count; }
    int Start(int i) const { return m_pairs[2 * i]; }
    int End(int i) const { return m_pairs[2 * i + 1]; }
    int Length(int i) const { return End(i) - Start(i); }
    // The first run ending after x; Count() when there is none.
    int FirstEndingAfter(int x) const {
        int low = 0, high = m_count;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (End(middle) > x)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

private:
    const int16_t* m_pairs = nullptr;
    int m_count = 0;
};

// The row record of the black of two rows together, in out. A thin line that a turn left in pieces
// alternating between two rows is one run there.
const int16_t* UnionOfRows(const int16_t* upper, const int16_t* lower, std::vector<int16_t>& out) {
    const CRowRuns a(upper), b(lower);
    out.assign(RunRecord::HeaderWords, 0);
    int i = 0, j = 0, black = 0;
    while (i < a.Count() || j < b.Count()) {
        const bool fromA = j == b.Count() || (i < a.Count() && a.Start(i) <= b.Start(j));
        const int start = fromA ? a.Start(i) : b.Start(j);
        const int end = fromA ? a.End(i++) : b.End(j++);
        const size_t last = out.size() - 1;
        if (out.size() > size_t(RunRecord::HeaderWords) && start <= out[last]) {
            if (end > out[last]) {
                black += end - out[last];
                out[last] = int16_t(end);
            }
        } else {
            out.push_back(int16_t(start));
            out.push_back(int16_t(end));
            black += end - start;
        }
    }
    out[RunRecord::Length] = int16_t(uint16_t(out.size()));
    out[RunRecord::BlackTotal] = int16_t(std::min(black, 32767));
    return out.data();
}

} // namespace

int CPageRecognizer::MeasureRun(const int16_t* rowRecord, int x, int& end) const {
    end = 0;
    const int width = m_pageBitmap.width;
    if (rowRecord == nullptr || x < 0 || x >= width)
        return 0;
    int start = x, runEnd = 0;
    if (CRleImage::FindRunInRecord(start, runEnd, rowRecord, width) != 0 || runEnd <= start)
        return 0;
    end = runEnd;
    return runEnd - start;
}

int CPageRecognizer::MeasureStretch(const int16_t* rowRecord, int x, int& end) const {
    end = 0;
    const int width = m_pageBitmap.width;
    const int dpi = m_resolution;
    const CRowRuns runs(rowRecord);
    if (runs.Count() == 0 || x >= width || x < runs.Start(0))
        return 0;
    const int i = runs.FirstEndingAfter(x);
    if (i == runs.Count())
        return 0;

    int start, stop;
    if (x >= runs.Start(i)) {
        // A run longer than an eighth of an inch stands alone.
        const int length0 = runs.Length(i);
        start = runs.Start(i);
        stop = runs.End(i);
        if (length0 <= dpi / 8) {
            // A shorter run joins its neighbours across small gaps (a line broken by the scan).
            int joinStart = start, joinStop = stop, black = length0, gaps = 0;
            if (i >= 1) {
                const int g1 = runs.Start(i) - runs.End(i - 1), l1 = runs.Length(i - 1);
                if (g1 < dpi / 16 && g1 < 2 * length0 && g1 < 2 * l1) {
                    joinStart = runs.Start(i - 1);
                    black += l1;
                    gaps += g1;
                    if (l1 >= dpi / 16 && i >= 2) {
                        const int g2 = runs.Start(i - 1) - runs.End(i - 2), l2 = runs.Length(i - 2);
                        if (g2 < dpi / 16 && g2 < 2 * l1) {
                            joinStart = runs.Start(i - 2);
                            black += l2;
                            gaps += g2;
                        }
                    }
                }
            }
            if (i + 1 < runs.Count()) {
                const int h1 = runs.Start(i + 1) - runs.End(i), r1 = runs.Length(i + 1);
                if (h1 < dpi / 32 && h1 < 2 * length0 && h1 < 2 * r1) {
                    joinStop = runs.End(i + 1);
                    black += r1;
                    gaps += h1;
                    if (i + 2 < runs.Count()) {
                        const int h2 = runs.Start(i + 2) - runs.End(i + 1), r2 = runs.Length(i + 2);
                        if (r2 >= dpi / 16 && h2 < dpi / 16 && h2 < 2 * r1 && h2 < 2 * r2) {
                            joinStop = runs.End(i + 2);
                            black += r2;
                            gaps += h2;
                        }
                    }
                }
            }
            if (gaps < black) {
                start = joinStart;
                stop = joinStop;
            }
        }
    } else {
        // x lies in a gap: a short gap between two longer runs is bridged.
        if (i == 0)
            return 0;
        const int gap = runs.Start(i) - runs.End(i - 1);
        const int before = runs.Length(i - 1), after = runs.Length(i);
        if (!(gap < dpi / 32 && before >= 2 * gap && after >= 2 * gap && before + after >= 3 * gap))
            return 0;
        start = runs.Start(i - 1);
        stop = runs.End(i);
    }
    end = std::min(stop, width);
    return std::max(0, end - start);
}

int CPageRecognizer::DetectLineAtRow(int row, TLongLineList& list, int f, int c) const {
    const int height = m_pageBitmap.height;
    const int depth = m_sixth / 8; // the most rows one call takes for a line
    int belonging = 0;
    bool spread = false; // the line's black lies mostly outside the middle window
    TLongLine* line = nullptr;
    for (int y = row; y < height && y < row + depth; ++y) {
        const int16_t* record = m_rle.GetRowRecord(y);
        int middle = CRleImage::CountRecordBlack(c, c + 2 * f, record);
        const int all = CRleImage::CountRecordBlack(c - f, c + 3 * f, record);
        if (middle <= f && belonging == 0 && y + 1 < height) {
            // The first row together with the next one: a line one pixel thick on a turned page may leave
            // about half of its pieces in each of two rows, and neither row alone fills the window. The two
            // rows' own counts bound their union, so most rows are passed without building it.
            const int16_t* next = m_rle.GetRowRecord(y + 1);
            if (middle + CRleImage::CountRecordBlack(c, c + 2 * f, next) > f) {
                std::vector<int16_t> both;
                const int16_t* pair = UnionOfRows(record, next, both);
                middle = std::max(middle, std::min(CRleImage::CountRecordBlack(c, c + 2 * f, pair), 2 * f));
            }
        }
        if (middle <= f) {
            if (all <= f)
                break;
            if (2 * middle < all)
                spread = true;
            if (!spread)
                break;
            middle = all / 2;
        }
        ++belonging;
        const int v = (2 * f - middle) / 2;
        const int spanLeft = c + v, spanRight = c + 2 * f - v;
        if (line == nullptr) {
            if (list.entryCount + 1 > TLongLineList::kMaxLines) {
                list.entryCount = 0;
                return -1;
            }
            line = &list.Line(++list.entryCount);
            *line = TLongLine{};
            line->leftX = int16_t(spanLeft);
            line->rightX = int16_t(spanRight);
            line->coreLeft = int16_t(spanLeft);
            line->coreRight = int16_t(spanRight);
            line->leftRow = line->rightRow = line->coreRow = line->firstRow = int16_t(y);
        } else if (spanRight - spanLeft > line->coreRight - line->coreLeft) {
            line->coreLeft = line->leftX = int16_t(spanLeft);
            line->coreRight = line->rightX = int16_t(spanRight);
            line->leftRow = line->rightRow = line->coreRow = int16_t(y);
        }
    }
    if (belonging == 0)
        return 0;

    // The ends: stretches through probes left and right of the middle window, over the line's rows.
    const int unit = m_unit;
    const int leftProbes[3] = {c - unit, c - f / 4, c - f / 2};
    const int rightProbes[3] = {c + 2 * f + unit, c + 2 * f + f / 4, c + 2 * f + f / 2};
    const int lastRow = std::min(line->coreRow + unit, height - 1);
    bool extended[2] = {false, false};
    auto probeEnds = [&](const int16_t* record, int y, int side) {
        const int* probes = side == 0 ? leftProbes : rightProbes;
        int bestLength = 0, bestEnd = 0;
        for (int k = 0; k < 3 && bestLength < f; ++k) {
            int end = 0;
            const int length = MeasureStretch(record, probes[k], end);
            if (length > bestLength) {
                bestLength = length;
                bestEnd = end;
            }
        }
        if (bestLength <= f)
            return;
        extended[side] = true;
        const int start = bestEnd - bestLength;
        if (start < line->leftX) {
            line->leftX = int16_t(start);
            line->leftRow = int16_t(y);
        }
        if (bestEnd > line->rightX) {
            line->rightX = int16_t(bestEnd);
            line->rightRow = int16_t(y);
        }
    };
    for (int y = row; y <= lastRow; ++y) {
        const int16_t* record = m_rle.GetRowRecord(y);
        probeEnds(record, y, 0);
        probeEnds(record, y, 1);
    }
    // A side that no single row reaches out of the window is probed on two neighbouring rows together, from
    // the row above the line's first: a line one pixel thick on a page turned by a few degrees lies in pieces
    // that alternate between two rows, each row holding pieces too short, with gaps too long, to join.
    for (int side = 0; side < 2; ++side) {
        if (extended[side])
            continue;
        std::vector<int16_t> both;
        for (int y = std::max(0, row - 1); y <= lastRow && y + 1 < height; ++y)
            probeEnds(UnionOfRows(m_rle.GetRowRecord(y), m_rle.GetRowRecord(y + 1), both), y, side);
    }
    // A sloped line: its core is placed between its end rows.
    if ((line->leftRow - line->coreRow) * (line->rightRow - line->firstRow) >= unit)
        line->firstRow = line->coreRow = int16_t((line->rightRow + line->leftRow) / 2);
    return belonging;
}

int CPageRecognizer::FindLongLines(TLongLineList& list) const {
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int unit = m_unit, sixth = m_sixth;
    const int nearlyBlack = width / 4 + width / 2; // a row of a black border
    const int window = 2 * sixth;
    const int windowStart = m_lineSearchX - 2 * sixth;

    int y = 4 * unit;
    // 1. Black rows of a border at the top of the page.
    while (y < sixth + 2 * unit && y < height && RowBlack(y) > nearlyBlack)
        ++y;
    // 2. The page body; 3. its last rows, where a black border at the bottom is passed over too.
    const int bodyEnd = std::max(0, height - 2 * unit - sixth);
    for (int part = 0; part < 2; ++part) {
        const int limit = part == 0 ? bodyEnd : height - unit;
        while (y < limit) {
            const int black = RowBlack(y);
            if (black < sixth || (part == 1 && black > nearlyBlack)) {
                ++y;
                continue;
            }
            const int rows = DetectLineAtRow(y, list, window, windowStart);
            if (rows < 0)
                return -1;
            y += rows + 1;
        }
    }
    // 4. The entry count: the lines and the header.
    if (list.entryCount > 0 && list.Line(1).rightX != 0)
        ++list.entryCount;
    list.searchCount = list.entryCount;
    return list.entryCount;
}

int CPageRecognizer::ColumnOfLongRuns() const {
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    // How many rows hold a run of more than a sixth of an inch across each column: +1 where such a run
    // starts and -1 after it, summed from the left.
    std::vector<int> steps(size_t(width) + 1, 0);
    for (int y = 0; y < height; ++y) {
        const CRowRuns runs(m_rle.GetRowRecord(y));
        for (int i = 0; i < runs.Count(); ++i) {
            if (runs.Length(i) <= m_sixth)
                continue;
            ++steps[size_t(std::clamp(runs.Start(i), 0, width))];
            --steps[size_t(std::clamp(runs.End(i), 0, width))];
        }
    }
    std::vector<int> rows(size_t(width), 0);
    int running = 0, best = 0;
    for (int x = 0; x < width; ++x) {
        running += steps[size_t(x)];
        rows[size_t(x)] = running;
        if (running > rows[size_t(best)])
            best = x;
    }
    if (rows[size_t(best)] == 0)
        return 0;
    // The middle of the stretch that nearly as many runs cross as the best column: the most lines of a
    // stave reach there, and the search windows on both sides of it lie on the stave.
    const int nearly = rows[size_t(best)] - rows[size_t(best)] / 4;
    int left = best, right = best;
    while (left > 0 && rows[size_t(left - 1)] >= nearly)
        --left;
    while (right + 1 < width && rows[size_t(right + 1)] >= nearly)
        ++right;
    return (left + right) / 2;
}

bool CPageRecognizer::ExtendLineEnd(TLongLine& line, bool rightEnd) const {
    const int height = m_pageBitmap.height;
    const int sixth = m_sixth;
    const int rows = 2 * m_unit;
    const int outward = rightEnd ? 1 : -1;
    const int startRow = rightEnd ? line.rightRow : line.leftRow;

    // With pairs set, each row is read together with the row below it (see UnionOfRows).
    std::vector<int16_t> both;
    auto pass = [&](int direction, bool pairs) {
        int endX = rightEnd ? line.rightX : line.leftX;
        int endRow = startRow;
        int row = startRow;
        for (int n = 0; n < rows && row >= 0 && row < height - (pairs ? 1 : 0);) {
            const int16_t* record =
                pairs ? UnionOfRows(m_rle.GetRowRecord(row), m_rle.GetRowRecord(row + 1), both)
                      : m_rle.GetRowRecord(row);
            bool moved = false;
            const int offsets[3] = {0, sixth / 2, sixth};
            for (int k = 0; k < 3 && !moved; ++k) {
                int end = 0;
                const int length = MeasureRun(record, endX + outward * offsets[k], end);
                if (length <= (k == 2 ? sixth : sixth / 2))
                    continue;
                const int far = rightEnd ? end : end - length;
                if (rightEnd ? far > endX : far < endX) {
                    endX = far;
                    endRow = row;
                    moved = true;
                }
            }
            if (!moved) {
                row += direction;
                ++n;
            }
        }
        return std::pair<int, int>(endX, endRow);
    };
    const int oldX = rightEnd ? line.rightX : line.leftX;
    auto further = [&](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        return (rightEnd ? b.first > a.first : b.first < a.first) ? b : a;
    };
    auto best = further(pass(-1, false), pass(1, false));
    // A thin line on a turned page lies in short pieces alternating between two rows, too short for a
    // single row to carry the end on; where the line's own row ends in such a piece, the rows are read in
    // pairs. A line ending in a long run (every line of a straight page) is not read again.
    if (best.first == oldX) {
        int pieceEnd = 0;
        const int piece = MeasureRun(m_rle.GetRowRecord(startRow), rightEnd ? oldX - 1 : oldX, pieceEnd);
        if (piece <= sixth / 2)
            best = further(pass(-1, true), pass(1, true));
    }
    if (best.first == oldX)
        return false;
    if (rightEnd) {
        line.rightX = int16_t(best.first);
        line.rightRow = int16_t(best.second);
    } else {
        line.leftX = int16_t(best.first);
        line.leftRow = int16_t(best.second);
    }
    return true;
}

void CPageRecognizer::ExtendLineEnds(TLongLineList& list, int which) const {
    bool moved = false;
    for (int i = 1; i <= list.LineCount(); ++i) {
        TLongLine& line = list.Line(i);
        if ((which & 1) && ExtendLineEnd(line, true))
            moved = true;
        if ((which & 2) && ExtendLineEnd(line, false))
            moved = true;
    }
    // The mean is taken again only when an end moved; lengths that did not change keep the mean they had.
    if (moved && list.entryCount > 0) {
        int64_t sum = 0;
        for (int i = 1; i <= list.LineCount(); ++i)
            sum += list.Line(i).Length();
        list.meanLength = int(sum / list.entryCount);
    }
}

void CPageRecognizer::DropShortLines(TLongLineList& list, int threshold) const {
    int kept = 0;
    for (int i = 1; i <= list.LineCount(); ++i) {
        if (list.Line(i).Length() > threshold)
            list.Line(++kept) = list.Line(i);
    }
    for (int i = kept + 1; i <= list.LineCount(); ++i)
        list.Line(i) = TLongLine{};
    list.entryCount = kept + 1;
}

int CPageRecognizer::EstimateLineGap(const TLongLineList& list) const {
    struct TCluster {
        int value;
        int members;
    };
    constexpr int kMaxClusters = 20;
    std::vector<TCluster> clusters;
    const int width = m_pageBitmap.width, unit = m_unit, dpi = m_resolution;
    for (int i = 1; i + 1 <= list.LineCount(); ++i) {
        const TLongLine& upper = list.Line(i);
        const TLongLine& lower = list.Line(i + 1);
        if (upper.Length() <= width / 4 || lower.Length() <= width / 4)
            continue;
        const int e = ((lower.leftRow + lower.rightRow) - (upper.leftRow + upper.rightRow)) / 2;
        if (!(unit < e && e < dpi / 8))
            continue;
        auto joined = std::find_if(clusters.begin(), clusters.end(),
                                   [&](const TCluster& c) { return std::abs(c.value - e) < (unit + 1) / 2; });
        if (joined != clusters.end()) {
            joined->value = (joined->value + e + 1) / 2;
            ++joined->members;
        } else if (int(clusters.size()) < kMaxClusters) {
            clusters.push_back(TCluster{e, 1});
        }
    }
    if (clusters.empty())
        return 0;
    // The cluster with the most members; the smallest value on a tie.
    const TCluster* best = &clusters[0];
    for (const TCluster& c : clusters) {
        if (c.members > best->members || (c.members == best->members && c.value < best->value))
            best = &c;
    }
    return best->value - (best->value + 2) / 4;
}

void CPageRecognizer::MergeDoubledLines(TLongLineList& list) const {
    const int dpi = m_resolution, unit = m_unit;
    // 1. The distance below which two lines may be one doubled line.
    int b;
    const int gap = EstimateLineGap(list);
    if (gap != 0) {
        list.lineGap = gap;
        b = gap - unit;
    } else {
        int k;
        if (dpi < 206)
            k = -2;
        else if (dpi <= 305)
            k = 0;
        else if (dpi <= 512)
            k = (dpi / 64) & ~3;
        else
            k = (dpi / 64) & ~7;
        b = dpi / 128 + dpi / 32 - k;
        list.lineGap = b;
    }
    // 2. Neighbouring lines close at both ends and at the core are merged, keeping the longer.
    const int m = std::max(b - b / 4, 5);
    auto score = [&](int distance) {
        distance = std::abs(distance);
        return distance < m ? 0 : (distance < b ? 1 : 2);
    };
    const int lines = list.LineCount();
    if (lines < 2)
        return;
    int out = 1;
    TLongLine current = list.Line(1);
    for (int j = 2; j <= lines; ++j) {
        const TLongLine& next = list.Line(j);
        const int sum = score(next.leftRow - current.leftRow) + score(next.rightRow - current.rightRow) +
                        score(next.coreRow - current.coreRow);
        if (sum < 5) {
            if (next.Length() > current.Length())
                current = next;
        } else {
            list.Line(out++) = current;
            current = next;
        }
    }
    list.Line(out) = current;
    for (int i = out + 1; i <= lines; ++i)
        list.Line(i) = TLongLine{};
    list.entryCount = out + 1;
}

void CPageRecognizer::FilterByLineSpacing(TLongLineList& list) const {
    struct TCluster {
        int value;
        int members;
    };
    constexpr int kMaxClusters = 10;
    const int dpi = m_resolution, unit = m_unit, sixth = m_sixth;
    const int u = std::max(unit, 3);
    const int lines = list.LineCount();

    // 1. Distances of consecutive lines, clustered when all three row distances agree.
    std::vector<TCluster> clusters;
    for (int k = 1; k < lines; ++k) {
        const TLongLine& a = list.Line(k);
        const TLongLine& b = list.Line(k + 1);
        const int dl = b.leftRow - a.leftRow, dr = b.rightRow - a.rightRow, dc = b.coreRow - a.coreRow;
        const int d = (dl + dr + dc + 1) / 3;
        auto joined = std::find_if(clusters.begin(), clusters.end(), [&](const TCluster& c) {
            return std::abs(dl - c.value) <= u && std::abs(dr - c.value) <= u && std::abs(dc - c.value) <= u;
        });
        if (joined != clusters.end()) {
            joined->value = (d + joined->value * joined->members) / (joined->members + 1);
            ++joined->members;
            continue;
        }
        if (int(clusters.size()) == kMaxClusters) {
            auto fewest =
                std::min_element(clusters.begin(), clusters.end(),
                                 [](const TCluster& x, const TCluster& y) { return x.members < y.members; });
            clusters.erase(fewest);
        }
        clusters.push_back(TCluster{d, 1});
    }

    // 2. The spacing: the biggest cluster, when it is big enough and of a stave's size.
    auto biggest = [&](int skip) {
        int best = -1;
        for (int i = 0; i < int(clusters.size()); ++i) {
            if (i != skip && (best < 0 || clusters[size_t(i)].members > clusters[size_t(best)].members))
                best = i;
        }
        return best;
    };
    auto qualifies = [&](int i) {
        return i >= 0 && clusters[size_t(i)].members > 4 && unit < clusters[size_t(i)].value &&
               clusters[size_t(i)].value < sixth;
    };
    int spacing = 0;
    const int first = biggest(-1);
    if (qualifies(first)) {
        spacing = clusters[size_t(first)].value;
        const int second = biggest(first);
        if (qualifies(second))
            list.secondSpacing = std::min(spacing, clusters[size_t(second)].value);
    }
    list.spacing = spacing;

    // 3. How far a line may lie from its neighbours and still belong to a stave.
    const int reach = spacing > dpi / 8 ? spacing + dpi / 16 : dpi / 16 + dpi / 8;

    // 4. Lines far from every neighbour are dropped.
    std::vector<TLongLine> remaining(list.entries.begin() + 1, list.entries.begin() + 1 + lines);
    size_t lead = 0;
    while (lead + 1 < remaining.size() && remaining[lead + 1].coreRow - remaining[lead].coreRow > reach)
        ++lead;
    remaining.erase(remaining.begin(), remaining.begin() + std::ptrdiff_t(lead));
    std::vector<TLongLine> kept;
    for (size_t i = 0; i < remaining.size(); ++i) {
        const TLongLine& line = remaining[i];
        if (kept.empty()) {
            kept.push_back(line);
            continue;
        }
        const bool nearBefore = line.coreRow - kept.back().coreRow <= reach;
        const bool nearAfter = i + 1 < remaining.size() && remaining[i + 1].coreRow - line.coreRow <= reach;
        if (nearBefore || nearAfter)
            kept.push_back(line);
    }
    for (int i = 1; i <= lines; ++i)
        list.Line(i) = i <= int(kept.size()) ? kept[size_t(i - 1)] : TLongLine{};
    list.entryCount = int(kept.size()) + 1;
}
