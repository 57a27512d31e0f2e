// Stave candidates built from the long lines, and the stave table: storing a tracked stave, the passes over
// the finished table and the page skew.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

// Largest slope, in 1/1024 pixel per pixel, of a line that may belong to a stave.
constexpr int kMaxStaveSlope = 63;

// Slope of a long line in 1/1024 pixel per pixel; beyond any stave's slope when the line has no length.
int LineSlope(const TLongLine& line) {
    const int64_t run = int64_t(line.rightX) - line.leftX;
    if (run <= 0)
        return 4095;
    const int64_t rise = (int64_t(line.rightRow) - line.leftRow) * 65536;
    return int((rise / run) >> 6);
}

// Distance of line b below line a, corrected by the mean slope s for the shift of their cores.
int SlopeCorrectedDistance(const TLongLine& a, const TLongLine& b, int s) {
    const int64_t shift = (int64_t(b.coreLeft) + b.coreRight) - (int64_t(a.coreLeft) + a.coreRight);
    return int(b.coreRow - a.coreRow - std::lround(double(s) * double(shift) / 2048.0));
}

// The rows a stave's lines take over its length: from the highest point of its top line to the lowest of its
// bottom line.
struct TStaveRows {
    int top;
    int bottom;
};
TStaveRows RowsOf(const TStave& stave) {
    TStaveRows rows{INT32_MAX, INT32_MIN};
    const int sections = std::clamp(stave.sectionCount, 1, TStave::kMaxSections);
    for (int k = 0; k < sections; ++k) {
        const TStaveLines& section = stave.sections[size_t(k)];
        const int lines = std::clamp(section.lineCount, 1, TStaveLines::kMaxLines);
        rows.top = std::min(rows.top, section.y[0]);
        rows.bottom = std::max(rows.bottom, section.y[size_t(lines - 1)]);
    }
    return rows;
}

} // namespace

void CPageRecognizer::LineSlotFromLongLine(TStaveTrack& track, int slot, const TLongLine& line,
                                           int lineNumber) const {
    const int sixth = m_sixth, width = m_pageBitmap.width;
    track.ClearSlot(slot);
    int leftX = line.leftX, rightX = line.rightX;
    // Ends that were never extended beyond the core are placed a sixth further out for tracking to test.
    if (line.coreLeft - line.leftX <= sixth / 2)
        leftX = std::max(0, leftX - sixth);
    if (line.rightX - line.coreRight <= sixth / 2)
        rightX = std::min(width - 1, rightX + sixth);
    int index = TStaveTrack::kNewFirstPoint;
    const int points[4][2] = {{leftX, line.leftRow},
                              {line.coreLeft, line.coreRow},
                              {line.coreRight, line.coreRow},
                              {rightX, line.rightRow}};
    for (const auto& point : points) {
        track.X(slot, index) = int16_t(point[0]);
        track.Y(slot, index) = int16_t(point[1]);
        index += 2;
    }
    track.FirstPoint(slot) = TStaveTrack::kNewFirstPoint;
    track.EndPoint(slot) = TStaveTrack::kNewEndPoint;
    track.LineNumber(slot) = int16_t(lineNumber);
    track.Slope(slot) = line.slope;
}

int CPageRecognizer::SearchLineInBand(int row, int rows, TLongLineList& oneLine) const {
    const int height = m_pageBitmap.height;
    for (int passed = 0; passed < rows; ++passed) {
        const int y = row + passed;
        if (y < 0)
            continue;
        if (y >= height)
            break;
        oneLine.Clear();
        if (DetectLineAtRow(y, oneLine, m_sixth, m_lineSearchX) > 0) {
            // A finished list: the line and the header.
            oneLine.entryCount = 2;
            return passed;
        }
    }
    oneLine.Clear();
    return rows;
}

int CPageRecognizer::BuildStaveCandidate(int a, TStaveTrack& track, TLongLineList& list) const {
    const int dpi = m_resolution, unit = m_unit, sixth = m_sixth, height = m_pageBitmap.height;
    const int lines = list.LineCount();
    if (a < 1 || a + 1 > lines)
        return 0;

    // 1. The spacings a stave may have.
    int smin = list.secondSpacing != 0 ? list.secondSpacing : list.lineGap;
    const int s5 = list.spacing;
    const int g = dpi >> 6;
    int smax = std::max(s5 + std::max(g, 3), g + 2 * smin);

    // 2. The local spacing of the lines from a down, when enough of them agree.
    {
        struct TCluster {
            int value;
            int members;
        };
        constexpr int kMaxClusters = 20;
        std::vector<TCluster> clusters;
        for (int k = a; k + 1 <= lines; ++k) {
            const int d = list.Line(k + 1).leftRow - list.Line(k).leftRow;
            if (d >= 2 * smax)
                break;
            auto joined = std::find_if(clusters.begin(), clusters.end(),
                                       [&](const TCluster& c) { return std::abs(d - c.value) <= unit; });
            if (joined != clusters.end()) {
                const int n = ++joined->members;
                joined->value = (joined->value * (n - 1) + (n + 1) / 2 + d) / n;
                if (n >= 5)
                    break;
            } else if (int(clusters.size()) < kMaxClusters) {
                clusters.push_back(TCluster{d, 1});
            }
        }
        const TCluster* best = nullptr;
        for (const TCluster& c : clusters) {
            if (best == nullptr || c.members > best->members)
                best = &c;
        }
        if (best != nullptr && best->members > 3) {
            smin = std::max(best->value - unit, smin);
            smax = std::min(smax, best->value + unit);
        }
    }

    // 3. The first two lines must be nearly level and nearly parallel.
    TLongLine& first = list.Line(a);
    TLongLine& second = list.Line(a + 1);
    const int slopeA = LineSlope(first), slopeB = LineSlope(second);
    if (std::abs(slopeA) > kMaxStaveSlope || std::abs(slopeB) > kMaxStaveSlope)
        return 0;
    const bool endsDiffer = std::abs(first.leftX - second.leftX) > 4 * sixth ||
                            std::abs(first.rightX - second.rightX) > 4 * sixth;
    const int allowed = endsDiffer ? 9 : 5;
    if (std::abs(slopeA - slopeB) >= allowed)
        return 0;
    const int s = (slopeA + slopeB) / 2;
    first.slope = int16_t(slopeA);
    second.slope = int16_t(slopeB);

    // 4. and 5. The spacing of the first two lines; they fill slots 4 and 5.
    int v = SlopeCorrectedDistance(first, second, s);
    track.Clear();
    LineSlotFromLongLine(track, 4, first, a);
    LineSlotFromLongLine(track, 5, second, a + 1);
    int nextSlot = 6;
    int taken = 2;
    const TLongLine* last = &second;
    TLongLineList oneLine;
    std::vector<TLongLine> bandLines; // lines found by band searches, kept alive for `last`
    bandLines.reserve(TStaveTrack::kSlots);

    if (v >= smin && v <= smax + (unit + 2) / 4) {
        // 6. The following lines at about the spacing.
        for (int j = a + 2; j <= lines && nextSlot <= 13; ++j) {
            TLongLine& line = list.Line(j);
            if (line.coreRow - last->coreRow > 2 * v + smin / 4)
                break;
            const int slope = LineSlope(line);
            line.slope = int16_t(std::clamp(slope, -32768, 32767));
            if (std::abs(slope) > kMaxStaveSlope)
                break;
            const int e = SlopeCorrectedDistance(*last, line, s);
            bool take = false;
            if (std::abs(slope - s) <= 15 && std::abs(e - v) <= smin / 4 + 1) {
                take = true;
                v = (e + v) / 2;
            } else if (std::abs(e - 2 * v) > smin / 4 + 2) {
                if (std::abs((line.coreRow - last->coreRow) - v) <= smin / 2 + 1) {
                    take = true;
                    v = (e + v) / 2;
                }
            } else {
                // About two spacings down: a line in between was missed by the search.
                const int bandRow = last->coreRow + v - smin / 4;
                const int bandRows = smin / 2 + 1;
                if (SearchLineInBand(bandRow, bandRows, oneLine) < bandRows && oneLine.LineCount() >= 1) {
                    bandLines.push_back(oneLine.Line(1));
                    LineSlotFromLongLine(track, nextSlot++, bandLines.back(), 0);
                    v = (e + v) / 3;
                    take = nextSlot <= 13;
                } else if (e - v <= smin / 2 + 1) {
                    take = true;
                    v = (e + v) / 2;
                }
            }
            if (take) {
                LineSlotFromLongLine(track, nextSlot++, line, j);
                last = &line;
                ++taken;
            }
        }
    }

    // 7. A stave needs a third line; then lines missed above and below are searched at the spacing.
    track.Spacing() = int16_t(v);
    if (taken <= 2) {
        track.Clear();
        return 0;
    }
    int firstSlot = 4;
    for (int slot = 3; slot >= 1; --slot) {
        const int expected = track.CoreRow(slot + 1) - v - smin / 4;
        if (expected < unit)
            break;
        const int bandRows = smin / 2 + 2;
        if (SearchLineInBand(expected, bandRows, oneLine) >= bandRows || oneLine.LineCount() < 1)
            break;
        LineSlotFromLongLine(track, slot, oneLine.Line(1), 0);
        firstSlot = slot;
    }
    int endSlot = nextSlot;
    for (int slot = nextSlot; slot <= 10; ++slot) {
        const int expected = track.CoreRow(slot - 1) + v - smin / 4;
        if (expected + smin + 4 >= height)
            break;
        const int bandRows = smin / 2 + 2;
        if (SearchLineInBand(expected, bandRows, oneLine) >= bandRows || oneLine.LineCount() < 1)
            break;
        LineSlotFromLongLine(track, slot, oneLine.Line(1), 0);
        endSlot = slot + 1;
    }
    track.FirstSlot() = int16_t(firstSlot);
    track.EndSlot() = int16_t(endSlot);
    return taken > 2 ? taken : 0;
}

int CPageRecognizer::StoreStavesFromLines(TLongLineList& list) {
    TStaveTable& table = *m_staveTable;
    for (TStaveTrack& track : m_workspace)
        track.Clear();
    const int sixth = m_sixth;
    const int before = table.staveCount;
    if (list.LineCount() >= 3) {
        int lastCore = 0; // core row of the last line taken by a stave
        for (int i = 1; i < list.entryCount - 2; ++i) {
            if (list.Line(i).coreRow < lastCore + sixth - sixth / 4)
                continue;
            TStaveTrack& track =
                m_workspace[size_t(std::clamp(table.currentStave, 0, TStaveTable::kCapacity))];
            const int taken = BuildStaveCandidate(i, track, list);
            if (taken <= 0)
                continue;
            TrackStave(track, list);
            if (table.staveCount >= TStaveTable::kCapacity) {
                // The table is full: the page keeps its first staves, and the user hears of it once.
                Notify(RecogString::TooManyStaves, RecogString::Warning, ERecogIcon::Warning,
                       TStaveTable::kCapacity);
                break;
            }
            if (StoreStave(track)) {
                i += taken - 1;
                lastCore = list.Line(std::min(i, list.LineCount())).coreRow;
            }
        }
    }
    return table.staveCount - before;
}

int CPageRecognizer::FinishStaveTable() {
    TStaveTable& table = *m_staveTable;
    // After this: the stored staves' ends are checked against the page once more.
    RefineStaveEnds();
    // After this: the staves know their systems and the strokes joining them; without memory, no staves.
    if (!GetSystems())
        return 0;
    // After this: every stave's sections lie in increasing x and its right end is its last section.
    DropUnorderedSections();
    // After this: the table holds the page skew.
    table.pageSkew = EstimatePageSkew();
    // After this: a system cut by a wide white gap is two systems side by side.
    SplitSystemsAtGaps();
    return table.staveCount;
}

void CPageRecognizer::DropLinesOfStoredStaves(TLongLineList& list) const {
    const TStaveTable& table = *m_staveTable;
    std::vector<TStaveRows> stored;
    for (int t = 0; t < table.staveCount; ++t) {
        const TStave& stave = table.staves[size_t(t)];
        TStaveRows rows = RowsOf(stave);
        rows.top -= 2 * stave.spacing;
        rows.bottom += 2 * stave.spacing;
        stored.push_back(rows);
    }
    auto inStoredRows = [&](const TLongLine& line) {
        return std::any_of(stored.begin(), stored.end(), [&](const TStaveRows& rows) {
            return line.coreRow >= rows.top && line.coreRow <= rows.bottom;
        });
    };
    int kept = 0;
    for (int i = 1; i <= list.LineCount(); ++i) {
        if (!inStoredRows(list.Line(i)))
            list.Line(++kept) = list.Line(i);
    }
    for (int i = kept + 1; i <= list.LineCount(); ++i)
        list.Line(i) = TLongLine{};
    list.entryCount = kept > 0 ? kept + 1 : 0;
}

void CPageRecognizer::DropDoubledStaves(int first) {
    TStaveTable& table = *m_staveTable;
    auto doubles = [&](const TStave& stave) {
        const TStaveRows rows = RowsOf(stave);
        for (int t = 0; t < first; ++t) {
            const TStave& earlier = table.staves[size_t(t)];
            const TStaveRows earlierRows = RowsOf(earlier);
            const bool sharesRows = rows.top <= earlierRows.bottom && earlierRows.top <= rows.bottom;
            const bool sharesColumns = stave.leftEnd <= earlier.rightEnd && earlier.leftEnd <= stave.rightEnd;
            if (sharesRows && sharesColumns)
                return true;
        }
        return false;
    };
    int kept = first;
    for (int t = first; t < table.staveCount; ++t) {
        if (!doubles(table.staves[size_t(t)]))
            table.staves[size_t(kept++)] = table.staves[size_t(t)];
    }
    for (int t = kept; t < table.staveCount; ++t)
        table.staves[size_t(t)] = TStave{};
    table.staveCount = kept;
    table.currentStave = kept;
}

void CPageRecognizer::SortStavesDownThePage() {
    TStaveTable& table = *m_staveTable;
    std::stable_sort(table.staves.begin(), table.staves.begin() + table.staveCount,
                     [](const TStave& a, const TStave& b) { return RowsOf(a).top < RowsOf(b).top; });
}

int CPageRecognizer::GetTrackedLineY(const TStaveTrack& track, int x, int slot) {
    const int first = track.FirstPoint(slot), end = track.EndPoint(slot);
    if (end - first < 2)
        return 0;
    if (x <= track.X(slot, first))
        return track.Y(slot, first);
    const int last = end - 2;
    if (x > track.X(slot, last))
        return track.Y(slot, last);
    for (int p = first; p + 2 <= last; p += 2) {
        const int x0 = track.X(slot, p), x1 = track.X(slot, p + 2);
        if (x <= x1) {
            const int y0 = track.Y(slot, p), y1 = track.Y(slot, p + 2);
            if (x1 == x0)
                return y0;
            return int(y0 + int64_t(y1 - y0) * (x - x0) / (x1 - x0));
        }
    }
    return track.Y(slot, last);
}

int CPageRecognizer::StoreStave(const TStaveTrack& track) {
    TStaveTable& table = *m_staveTable;
    if (table.staveCount >= TStaveTable::kCapacity || table.currentStave < 0 ||
        table.currentStave >= TStaveTable::kCapacity)
        return 0;
    const int width = m_pageBitmap.width, unit = m_unit;
    const int firstSlot = track.FirstSlot(), endSlot = track.EndSlot();
    const int lineCount = endSlot - firstSlot;
    if (firstSlot < 1 || endSlot > TStaveTrack::kSlots || lineCount < 1 || lineCount > TStaveLines::kMaxLines)
        return 0;

    // 1. The ends: the cluster of line ends holding more lines.
    const int spacing = track.Spacing();
    auto endOf = [&](TStaveTrack::EClusterKind outer, TStaveTrack::EClusterKind second) {
        return track.ClusterCount(outer) > track.ClusterCount(second) ? track.ClusterX(outer)
                                                                      : track.ClusterX(second);
    };
    const int left = endOf(TStaveTrack::LeftOuter, TStaveTrack::LeftSecond);
    const int right = endOf(TStaveTrack::RightOuter, TStaveTrack::RightSecond);

    // 2. The more points a line has, the more sections the stave gets (3, 5, 7 or 9).
    int pointWords = 0;
    for (int slot = firstSlot; slot < endSlot; ++slot)
        pointWords = std::max(pointWords, track.EndPoint(slot) - track.FirstPoint(slot));
    const int h = std::clamp(pointWords / 4, 1, 4);
    const int n = 2 * h + 1;

    // 3. Section x positions, denser towards the ends.
    std::array<int, TStave::kMaxSections> xs{};
    const int o = (right - left) >> h;
    xs[0] = left;
    xs[size_t(n - 1)] = right;
    for (int k = 1; k < h; ++k) {
        xs[size_t(k)] = left + (o << (k - 1));
        xs[size_t(n - 1 - k)] = right - (o << (k - 1));
    }
    xs[size_t(h)] = (xs[size_t(h - 1)] + xs[size_t(n - h)]) / 2;

    // 4. Every line's y at every section.
    TStave stave{};
    stave.spacing = spacing;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.sectionCount = n;
    for (int k = 0; k < n; ++k) {
        TStaveLines& section = stave.sections[size_t(k)];
        section.x = xs[size_t(k)];
        section.lineCount = lineCount;
        for (int line = 0; line < lineCount; ++line) {
            const int slot = firstSlot + line;
            int y;
            if (k == 0)
                y = track.Y(slot, track.FirstPoint(slot));
            else if (k == n - 1)
                y = track.Y(slot, track.EndPoint(slot) - 2);
            else
                y = GetTrackedLineY(track, section.x, slot);
            section.y[size_t(line)] = y;
        }
    }

    // 5. Checks: long enough, lines apart, not absurdly tall, not lying in black areas.
    if (right - left < width / 8)
        return 0;
    const int closest = std::min((spacing + 1) / 2, 2 * unit);
    for (int k = 0; k <= h; ++k) {
        const TStaveLines& section = stave.sections[size_t(k)];
        for (int line = 0; line + 1 < lineCount; ++line) {
            if (section.y[size_t(line + 1)] - section.y[size_t(line)] < closest)
                return 0;
        }
    }
    {
        const TStaveLines& middle = stave.sections[size_t(h)];
        if (middle.y[size_t(lineCount - 1)] - middle.y[0] >= 2000)
            return 0;
    }
    int solid = 0;
    for (int k = 1; k < n - 1; ++k) {
        const TStaveLines& section = stave.sections[size_t(k)];
        const int top = section.y[0], bottom = section.y[size_t(lineCount - 1)];
        const int reach = bottom - top;
        TShortRect box;
        box.Set(std::max(xs[size_t(k - 1)], xs[size_t(k)] - reach), top,
                std::min(xs[size_t(k + 1)], xs[size_t(k)] + reach), bottom);
        int min, max, mean;
        m_rle.GetRowProjection(box, min, max, mean, m_projectionScratch);
        int64_t black = 0;
        for (int row = 0; row < box.Height() && max > 0; ++row)
            black += m_projectionScratch[size_t(row)];
        const int64_t area = int64_t(box.Width()) * box.Height();
        if (area > 0 && black * 10 > area * 9)
            ++solid;
    }
    if (solid >= 1 && solid >= n - 4)
        return 0;

    table.staves[size_t(table.currentStave)] = stave;
    ++table.currentStave;
    ++table.staveCount;
    return 1;
}

void CPageRecognizer::DropUnorderedSections() {
    TStaveTable& table = *m_staveTable;
    for (int t = 0; t < table.staveCount; ++t) {
        TStave& stave = table.staves[size_t(t)];
        int count = std::clamp(stave.sectionCount, 1, TStave::kMaxSections);
        for (int k = 1; k < count;) {
            if (stave.sections[size_t(k)].x <= stave.sections[size_t(k - 1)].x) {
                std::copy(stave.sections.begin() + k + 1, stave.sections.begin() + count,
                          stave.sections.begin() + k);
                stave.sections[size_t(count - 1)] = TStaveLines{};
                --count;
            } else {
                ++k;
            }
        }
        stave.sectionCount = count;
        stave.rightEnd = stave.sections[size_t(count - 1)].x;
    }
}

int CPageRecognizer::EstimatePageSkew() {
    TStaveTable& table = *m_staveTable;
    const int longStave = 16 * m_sixth;
    int longest = 0;
    for (int t = 0; t < table.staveCount; ++t) {
        TStave& stave = table.staves[size_t(t)];
        const int length = stave.rightEnd - stave.leftEnd;
        if (length > longStave) {
            stave.skew = stave.LastSection().y[0] - stave.FirstSection().y[0];
            longest = std::max(longest, length);
        }
    }
    // A stave votes by the rise its slope gives over the longest stave: the staves of a short system on a
    // turned page rise as steeply as the long ones, but by less over their own length, and would count as
    // level against them. A stave too short for its rise to be measured has no vote.
    int rising = 0, falling = 0, flat = 0;
    for (int t = 0; t < table.staveCount; ++t) {
        const TStave& stave = table.staves[size_t(t)];
        const int length = stave.rightEnd - stave.leftEnd;
        if (length <= longStave)
            continue;
        const int64_t rise = int64_t(stave.skew) * longest / length;
        if (rise > kFlatRise)
            ++rising;
        else if (rise < -kFlatRise)
            ++falling;
        else
            ++flat;
    }
    int direction = 0; // 1 rising, -1 falling
    if (flat + rising == 0 && falling > 0)
        direction = -1;
    else if (flat + falling == 0 && rising > 0)
        direction = 1;
    else if ((flat + rising <= 1 && falling > 3) || (flat + rising <= 2 && falling > 6))
        direction = -1;
    else if ((flat + falling <= 1 && rising > 3) || (flat + falling <= 2 && rising > 6))
        direction = 1;
    if (direction == 0)
        return 0;

    int64_t sum = 0;
    int contributors = 0;
    for (int t = 0; t < table.staveCount; ++t) {
        const TStave& stave = table.staves[size_t(t)];
        const int f = stave.skew;
        if (!(direction > 0 ? f > kFlatRise : f < -kFlatRise))
            continue;
        const int length = stave.rightEnd - stave.leftEnd;
        sum += (std::abs(f >> 1) + int64_t(length)) / f;
        ++contributors;
    }
    if (contributors == 0)
        return 0;
    const int64_t half = contributors / 2;
    return int(direction > 0 ? (sum + half) / contributors : (sum - half) / contributors);
}
