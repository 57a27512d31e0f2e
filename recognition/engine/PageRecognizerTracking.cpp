// Tracking a stave candidate's lines to their ends, and the end refinement of the stored staves.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

constexpr int kLeft = 0;
constexpr int kRight = 1;
// Most tracking steps on one line end per pass.
constexpr int kMaxTrackingSteps = 9;
// Most rounds of one end pass.
constexpr int kMaxEndRounds = 5;
// Lines of an ordinary stave; candidates are brought to this count.
constexpr int kStaveLines = 5;
// A slope difference below this (1/1024) always continues a line; up to the wide limit it does for short
// steps.
constexpr int kSlopeClose = 15;
constexpr int kSlopeWide = 63;
constexpr int kNoSlope = 4095;

TStaveTrack::EClusterKind Outer(int side) {
    return side == kLeft ? TStaveTrack::LeftOuter : TStaveTrack::RightOuter;
}
TStaveTrack::EClusterKind Second(int side) {
    return side == kLeft ? TStaveTrack::LeftSecond : TStaveTrack::RightSecond;
}
// Index of a line's outer point on a side.
int OuterIndex(const TStaveTrack& track, int slot, int side) {
    return side == kLeft ? track.FirstPoint(slot) : track.EndPoint(slot) - 2;
}
int SlopeOf(int dx, int dy) {
    if (dx == 0)
        return kNoSlope;
    return int(int64_t(dy) * 1024 / dx);
}

// The spacing of the stave's own lines, the median distance between neighbouring lines at the middle of the
// top line's core, takes the place of the candidate's spacing when the two differ by more than one pixel. The
// candidate's spacing is a running mean over the lines it took, so one line off the spacing (a beam close
// under the stave taken as a line, then dropped or not) can leave it far off, and every later pass would look
// for the lines at that wrong spacing. The running mean's small rounding differences are kept.
void MeasureStaveSpacing(TStaveTrack& track) {
    const int top = track.FirstSlot(), end = track.EndSlot();
    if (end - top < 2)
        return;
    for (int slot = top; slot < end; ++slot)
        if (track.EndPoint(slot) - track.FirstPoint(slot) < 2)
            return;
    const int x = (track.X(top, 20) + track.X(top, 22)) / 2;
    std::array<int, TStaveTrack::kSlots> gaps{};
    int count = 0;
    for (int slot = top + 1; slot < end; ++slot)
        gaps[size_t(count++)] = CPageRecognizer::GetTrackedLineY(track, x, slot) -
                                CPageRecognizer::GetTrackedLineY(track, x, slot - 1);
    std::sort(gaps.begin(), gaps.begin() + count);
    const int spacing = (gaps[size_t((count - 1) / 2)] + gaps[size_t(count / 2)] + 1) / 2;
    if (spacing > 0 && std::abs(spacing - track.Spacing()) > 1)
        track.Spacing() = int16_t(spacing);
}

} // namespace

void CPageRecognizer::TrackStave(TStaveTrack& track, const TLongLineList&) {
    // 1. Ends as the long lines give them; the stave is widened by virtual lines where a line may be missing.
    ClusterLineEnds(track, kLeft);
    ClusterLineEnds(track, kRight);
    NormaliseStaveLines(track, true);
    // 2. Every line is followed to both ends; the stave is back to its own lines.
    TrackLineEnds(track, kLeft);
    ClusterLineEnds(track, kLeft);
    TrackLineEnds(track, kRight);
    ClusterLineEnds(track, kRight);
    NormaliseStaveLines(track, false);
    // 3. A first push of both ends by projections across all lines.
    const int leftReached = ReachStaveEnds(track, 0, kLeft);
    TrackLineEnds(track, kLeft);
    ClusterLineEnds(track, kLeft);
    const int rightReached = ReachStaveEnds(track, 0, kRight);
    TrackLineEnds(track, kRight);
    ClusterLineEnds(track, kRight);
    NormaliseStaveLines(track, false);
    ClusterLineEnds(track, kLeft);
    ClusterLineEnds(track, kRight);
    // 4. The left end: more rounds while the end still moves.
    if (leftReached == 0) {
        for (int round = 0; round < kMaxEndRounds; ++round) {
            const int before = track.ClusterX(TStaveTrack::LeftOuter);
            TrackLineEnds(track, kLeft);
            const int reached = ReachStaveEnds(track, 0, kLeft);
            ClusterLineEnds(track, kLeft);
            if (reached == 1 || track.ClusterX(TStaveTrack::LeftOuter) == before)
                break;
        }
    }
    for (int round = 0; round < kMaxEndRounds; ++round) {
        const int before = track.ClusterX(TStaveTrack::LeftOuter);
        const int reached = ReachStaveEnds(track, 1, kLeft);
        ClusterLineEnds(track, kLeft);
        if (reached == 1 || track.ClusterX(TStaveTrack::LeftOuter) == before)
            break;
    }
    // 5. The right end: rounds until the end is reached.
    if (rightReached == 0) {
        for (int round = 0; round < kMaxEndRounds; ++round) {
            TrackLineEnds(track, kRight);
            const int reached = ReachStaveEnds(track, 0, kRight);
            ClusterLineEnds(track, kRight);
            if (reached == 1)
                break;
        }
    }
    for (int round = 0; round < kMaxEndRounds; ++round) {
        const int reached = ReachStaveEnds(track, 1, kRight);
        ClusterLineEnds(track, kRight);
        if (reached == 1)
            break;
    }
    // 6. After this: the candidate has its own lines, ready to be stored.
    NormaliseStaveLines(track, false);
}

void CPageRecognizer::TrackLineEnds(TStaveTrack& track, int side) const {
    const int dpi = m_resolution, sixth = m_sixth, unit = m_unit;
    for (int slot = track.FirstSlot(); slot < track.EndSlot(); ++slot) {
        if (track.EndPoint(slot) - track.FirstPoint(slot) < 4)
            continue;
        if (side == kLeft && track.X(slot, track.FirstPoint(slot)) <= dpi / 128 + dpi / 64)
            continue;
        for (int step = 0; step < kMaxTrackingSteps; ++step) {
            int nx = 0, ny = 0;
            if (!TrackLineStep(track, slot, side, nx, ny))
                break;
            if (side == kRight) {
                const int last = track.EndPoint(slot) - 2;
                const int lastX = track.X(slot, last);
                const bool newPoint = nx - lastX > sixth || std::abs(nx - lastX) >= unit;
                if (newPoint && track.EndPoint(slot) < TStaveTrack::kWords) {
                    track.EndPoint(slot) += 2;
                    track.X(slot, last + 2) = int16_t(nx);
                    track.Y(slot, last + 2) = int16_t(ny);
                } else {
                    track.X(slot, last) = int16_t(nx);
                    track.Y(slot, last) = int16_t(ny);
                }
            } else {
                const int first = track.FirstPoint(slot);
                const double x1 = track.X(slot, first), y1 = track.Y(slot, first);
                const double x2 = track.X(slot, first + 2), y2 = track.Y(slot, first + 2);
                bool newPoint = false;
                if (x1 - nx > sixth && first > TStaveTrack::kFirstPointWord && x2 != x1 && x2 != nx) {
                    // A new point when the line bends less at it than the first segment slopes.
                    const double segment = (y2 - y1) / (x2 - x1);
                    const double bend = segment - (y1 - ny) / (x2 - nx);
                    newPoint = std::fabs(segment) > std::fabs(bend);
                }
                const int index = newPoint ? first - 2 : first;
                if (newPoint)
                    track.FirstPoint(slot) = int16_t(index);
                track.X(slot, index) = int16_t(nx);
                track.Y(slot, index) = int16_t(ny);
            }
        }
    }
}

bool CPageRecognizer::TrackLineStep(TStaveTrack& track, int slot, int side, int& newX, int& newY) const {
    const int dpi = m_resolution, sixth = m_sixth, unit = m_unit, height = m_pageBitmap.height;
    const int outward = side == kLeft ? -1 : 1;
    const int endIndex = OuterIndex(track, slot, side);
    const int innerIndex = endIndex - 2 * outward;
    const int endX = track.X(slot, endIndex), endY = track.Y(slot, endIndex);
    const int beforeX = track.X(slot, innerIndex), beforeY = track.Y(slot, innerIndex);
    const int rows = dpi / 32 - dpi / 128;
    const int reach = dpi / 64; // a move must gain more than this

    struct TPass {
        int x, y;
        bool moved;
    };
    auto pass = [&](int direction) {
        TPass result{endX, endY, false};
        int row = endY;
        for (int n = 0; n < rows && row >= 0 && row < height;) {
            const int16_t* record = m_rle.GetRowRecord(row);
            bool moved = false;
            // A run from just inside the end that reaches well beyond it.
            int end = 0;
            const int inside = result.x - 2 * outward;
            const int length = MeasureRun(record, inside, end);
            if (length > reach) {
                const int far = side == kLeft ? end - length : end;
                if ((far - result.x) * outward > reach) {
                    result = TPass{far, row, true};
                    moved = true;
                }
            }
            // Otherwise stretches a little beyond the end, bridging breaks of the line.
            const int offsets[3] = {sixth / 8, sixth / 2, sixth};
            for (int k = 0; k < 3 && !moved; ++k) {
                const int stretch = MeasureStretch(record, result.x + outward * offsets[k], end);
                if (stretch <= (k == 2 ? sixth : sixth / 2))
                    continue;
                const int far = side == kLeft ? end - stretch : end;
                if ((far - result.x) * outward > reach) {
                    result = TPass{far, row, true};
                    moved = true;
                }
            }
            if (!moved) {
                row += direction;
                ++n;
            }
        }
        return result;
    };
    const TPass passes[2] = {pass(-1), pass(1)};

    // A move is accepted when it continues the line's direction.
    const int segmentSlope = SlopeOf(endX - beforeX, endY - beforeY);
    const TPass* best = nullptr;
    for (const TPass& p : passes) {
        if (!p.moved)
            continue;
        const int stepX = p.x - endX;
        const int slope = std::abs(stepX) < unit ? kNoSlope : SlopeOf(stepX, p.y - endY);
        const int difference = std::abs(slope - segmentSlope);
        const bool accepted =
            difference < kSlopeClose || (difference < kSlopeWide && std::abs(stepX) < 2 * sixth);
        if (accepted && (best == nullptr || (p.x - best->x) * outward > 0))
            best = &p;
    }
    if (best == nullptr)
        return false;
    newX = best->x;
    newY = best->y;
    return true;
}

void CPageRecognizer::ClusterLineEnds(TStaveTrack& track, int side) const {
    const int tolerance = (m_unit + 1) / 2 + 1;
    const TStaveTrack::EClusterKind outer = Outer(side), second = Second(side);
    for (TStaveTrack::EClusterKind kind : {outer, second}) {
        track.ClusterX(kind) = 0;
        track.ClusterCount(kind) = 0;
        track.ClusterSlot(kind) = 0;
    }
    // How far x lies outside the reference x on this side.
    auto beyond = [side](int x, int reference) { return side == kLeft ? reference - x : x - reference; };
    for (int slot = track.FirstSlot(); slot < track.EndSlot(); ++slot) {
        if (track.EndPoint(slot) - track.FirstPoint(slot) < 2)
            continue;
        const int x = track.X(slot, OuterIndex(track, slot, side));
        auto start = [&](TStaveTrack::EClusterKind kind) {
            track.ClusterX(kind) = int16_t(x);
            track.ClusterCount(kind) = 1;
            track.ClusterSlot(kind) = int16_t(slot);
        };
        auto join = [&](TStaveTrack::EClusterKind kind) {
            ++track.ClusterCount(kind);
            track.ClusterSlot(kind) = int16_t(slot);
        };
        if (track.ClusterCount(outer) == 0) {
            start(outer);
        } else if (std::abs(x - track.ClusterX(outer)) <= tolerance) {
            join(outer);
        } else if (track.ClusterCount(second) > 0 && std::abs(x - track.ClusterX(second)) <= tolerance) {
            join(second);
        } else if (beyond(x, track.ClusterX(outer)) > tolerance) {
            track.ClusterX(second) = track.ClusterX(outer);
            track.ClusterCount(second) = track.ClusterCount(outer);
            track.ClusterSlot(second) = track.ClusterSlot(outer);
            start(outer);
        } else if (track.ClusterCount(second) == 0 || beyond(x, track.ClusterX(second)) > tolerance) {
            start(second);
        }
    }
}

int CPageRecognizer::NormaliseStaveLines(TStaveTrack& track, bool extend) const {
    const int unit = m_unit, height = m_pageBitmap.height;
    auto extent = [&](int slot) {
        return track.X(slot, track.EndPoint(slot) - 2) - track.X(slot, track.FirstPoint(slot));
    };
    // 1. Outer lines beyond five go, the shorter first.
    while (track.LineCount() > kStaveLines) {
        const int top = track.FirstSlot(), bottom = track.EndSlot() - 1;
        const int topExtent = extent(top), bottomExtent = extent(bottom);
        if (topExtent < bottomExtent) {
            track.ClearSlot(top);
            ++track.FirstSlot();
        } else if (bottomExtent < topExtent) {
            track.ClearSlot(bottom);
            --track.EndSlot();
        } else if (track.LineCount() > 7) {
            track.ClearSlot(top);
            track.ClearSlot(bottom);
            ++track.FirstSlot();
            --track.EndSlot();
        } else {
            track.ClearSlot(bottom);
            --track.EndSlot();
        }
    }
    MeasureStaveSpacing(track);
    const int v = track.Spacing();
    // 2. Virtual lines one spacing outside the stave let tracking find lines the search missed.
    auto addVirtual = [&](int slot, int neighbour, int shift) {
        track.slots[size_t(slot)] = {};
        for (int w = 0; w < 4; ++w)
            track.slots[size_t(slot)][size_t(w)] = track.slots[size_t(neighbour)][size_t(w)];
        bool level = true;
        int lowY = INT32_MAX, highY = INT32_MIN;
        for (int p = 18; p <= 24; p += 2) {
            lowY = std::min<int>(lowY, track.Y(neighbour, p));
            highY = std::max<int>(highY, track.Y(neighbour, p));
            track.X(slot, p) = track.X(neighbour, p);
            track.Y(slot, p) = int16_t(track.Y(neighbour, p) + shift);
        }
        level = highY - lowY <= unit;
        if (!level) {
            track.X(slot, 18) = int16_t(track.X(slot, 20) - unit);
            track.Y(slot, 18) = track.Y(slot, 20);
            track.X(slot, 24) = int16_t(track.X(slot, 22) + unit);
            track.Y(slot, 24) = track.Y(slot, 22);
        } else {
            const int middle = m_lineSearchX;
            const int xs[4] = {middle - 2 * v, middle - v, middle + v, middle + 2 * v};
            for (int k = 0; k < 4; ++k)
                track.X(slot, 18 + 2 * k) = int16_t(xs[k]);
        }
        track.FirstPoint(slot) = TStaveTrack::kNewFirstPoint;
        track.EndPoint(slot) = TStaveTrack::kNewEndPoint;
    };
    while (extend && track.LineCount() < 7 && v > 0) {
        bool added = false;
        const int top = track.FirstSlot();
        if (top > 1 && track.CoreRow(top) > v + unit) {
            addVirtual(top - 1, top, -v);
            --track.FirstSlot();
            added = true;
        }
        const int bottom = track.EndSlot() - 1;
        if (track.LineCount() < 7 && bottom < 12 && track.CoreRow(bottom) + v < height - unit) {
            addVirtual(bottom + 1, bottom, v);
            ++track.EndSlot();
            added = true;
        }
        if (!added)
            break;
    }
    return track.LineCount();
}

void CPageRecognizer::FindQuietEnd(int& position, int length, int side, std::span<const int16_t> projection,
                                   int quiet) {
    length = std::min<int>(length, int(projection.size()));
    if (length <= 0)
        return;
    position = std::clamp(position, 0, length - 1);
    if (side == kRight) {
        int start = length;
        while (start > position && projection[size_t(start - 1)] < quiet)
            --start;
        position = start;
    } else {
        int stop = -1;
        while (stop < position && projection[size_t(stop + 1)] < quiet)
            ++stop;
        position = stop + 1;
    }
}

int CPageRecognizer::ImproveEnds(TStaveTrack& track, int& endX, TShortRect& box, int, int side) {
    const int unit = m_unit, width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int v = track.Spacing();
    const int slot = track.ClusterSlot(Outer(side));
    if (slot < track.FirstSlot() || slot >= track.EndSlot()) {
        endX = box.right;
        return 0;
    }
    // 2. Rows of all the stave's lines around the end line.
    const int outerY = track.Y(slot, OuterIndex(track, slot, side));
    box.top = ClampToShort(std::max(0, outerY - v * (slot - track.FirstSlot()) - v / 4));
    box.bottom = ClampToShort(std::min(height, outerY + v / 4 + v * (track.EndSlot() - slot - 1)));
    // 3. The column projection; the caller gets the rows widened by half a spacing.
    int min = 0, max = 0, mean = 0;
    m_rle.GetColumnProjection(box, min, max, mean, m_projectionScratch);
    const TShortRect projected = box;
    box.top = ClampToShort(std::max(0, box.top - v / 2));
    box.bottom = ClampToShort(std::min(height, box.bottom + v / 2));
    if (projected.IsEmpty() || min >= unit) {
        // 5. No almost white column: the end cannot be placed by this box.
        endX = box.right;
        return 0;
    }
    // 4. The end moves to where the columns stay quiet.
    const int quiet = std::max(unit, 2);
    const int clusterX = track.ClusterX(Outer(side));
    int position = side == kRight ? clusterX - v - projected.left : clusterX + v - projected.left;
    FindQuietEnd(position, projected.Width(), side, m_projectionScratch, quiet);
    const int newEnd = projected.left + position;
    const bool outerBeyond = side == kRight ? clusterX > newEnd : clusterX < newEnd;
    if (outerBeyond && track.ClusterCount(Second(side)) > 0) {
        // The second cluster takes the place of an outermost one that lies beyond the quiet end.
        for (int w = 4; w <= 6; ++w)
            std::swap(track.slots[0][size_t(w + 4 * Outer(side))],
                      track.slots[0][size_t(w + 4 * Second(side))]);
    }
    track.ClusterX(Outer(side)) = int16_t(newEnd);
    const int endSlot = track.ClusterSlot(Outer(side));
    if (endSlot >= track.FirstSlot() && endSlot < track.EndSlot())
        track.X(endSlot, OuterIndex(track, endSlot, side)) = int16_t(newEnd);
    if (side == kLeft) {
        box.left = ClampToShort(std::max(0, newEnd - 2 * v));
        box.right = ClampToShort(std::min(width, std::max<int>(box.right, box.left + 8 * v)));
    } else {
        box.right = ClampToShort(std::min(width, newEnd + 2 * v));
        box.left = ClampToShort(std::max(0, std::min<int>(box.left, box.right - 8 * v)));
    }
    endX = newEnd;
    return 1;
}

int CPageRecognizer::FindProjectionPeak(int& start, int& peak, int v, int maximum, int level,
                                        std::span<const int16_t> projection) const {
    const int count = int(projection.size());
    const int expected = start + v / 2;
    const int step = std::max(v / 2, 1);
    int d = maximum - (m_unit == 1 ? 4 : 2 * m_unit);
    for (bool firstRound = true; firstRound || (d <= 8 * v && d > level + v / 2);
         firstRound = false, d -= step) {
        for (int k = 0; k <= v / 2 + 1; ++k) {
            for (int candidate : {expected + k, expected - k}) {
                if (candidate < 0 || candidate >= count || projection[size_t(candidate)] <= d)
                    continue;
                int first = candidate, last = candidate;
                while (first > 0 && projection[size_t(first - 1)] > d)
                    --first;
                while (last + 1 < count && projection[size_t(last + 1)] > d)
                    ++last;
                peak = *std::max_element(projection.begin() + first, projection.begin() + last + 1);
                start = first;
                return last - first + 1;
            }
        }
    }
    start = 0;
    peak = 0;
    return 0;
}

int CPageRecognizer::ReachStaveEnds(TStaveTrack& track, int mode, int side) {
    const int unit = m_unit, width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int v = track.Spacing();
    const int endSlot = track.ClusterSlot(Outer(side));
    if (v <= 0 || endSlot < track.FirstSlot() || endSlot >= track.EndSlot())
        return 1;
    const int outerIndex = OuterIndex(track, endSlot, side);
    const int outerX = track.X(endSlot, outerIndex), outerY = track.Y(endSlot, outerIndex);

    // 1. The box around the stave's end.
    int left = outerX - 4 * v, right = outerX + 4 * v;
    if (mode == 0) {
        const int shift = side == kLeft ? 2 * v : -2 * v;
        left += shift;
        right += shift;
    }
    TShortRect box;
    box.Set(std::max(0, left), std::max(0, outerY - v * (endSlot - track.FirstSlot() + 2)),
            std::min(width, right), std::min(height, outerY + v * (track.EndSlot() - endSlot + 1)));
    int currentEnd = outerX;
    if (mode == 1)
        ImproveEnds(track, currentEnd, box, mode, side);
    if (box.IsEmpty() || m_projectionScratch.size() < size_t(std::max(box.Height(), box.Width())))
        return 1;

    // 3. The row projection across the lines.
    int min = 0, max = 0, mean = 0;
    m_rle.GetRowProjection(box, min, max, mean, m_projectionScratch);
    const int level = mean - min / 4;
    const std::span<const int16_t> rows(m_projectionScratch.data(), size_t(box.Height()));

    // 4. Every line's row in the projection, from the end line outwards.
    struct TFound {
        bool found = false;
        int row = 0;
        int strength = 0;
    };
    std::vector<TFound> found(TStaveTrack::kSlots);
    auto look = [&](int slot, int expectedRow) {
        int start = expectedRow - v / 2 - box.top, peak = 0;
        if (FindProjectionPeak(start, peak, v, max, level, rows) > 0) {
            found[size_t(slot)] = TFound{true, box.top + start, peak};
            return box.top + start;
        }
        return expectedRow;
    };
    const int endRow = look(endSlot, outerY);
    int reference = endRow;
    for (int slot = endSlot - 1; slot >= track.FirstSlot(); --slot)
        reference = look(slot, reference - v);
    reference = endRow;
    for (int slot = endSlot + 1; slot < track.EndSlot(); ++slot) {
        const int expected = reference + v;
        if (expected >= box.bottom)
            break;
        reference = look(slot, expected);
    }

    // 7. In the first mode a run of more than five found lines is cut to the stave's five.
    if (mode == 0) {
        int first = -1, last = -1;
        for (int slot = track.FirstSlot(); slot < track.EndSlot(); ++slot) {
            if (found[size_t(slot)].found) {
                if (first < 0)
                    first = slot;
                last = slot;
            }
        }
        while (first >= 0 && last - first + 1 > kStaveLines) {
            const int a = found[size_t(first)].strength, b = found[size_t(last)].strength;
            if (std::abs(a - b) < unit)
                break;
            if (a < b)
                found[size_t(first++)].found = false;
            else
                found[size_t(last--)].found = false;
        }
    }
    int foundCount = 0, smallest = INT32_MAX, strengthSum = 0;
    for (int slot = track.FirstSlot(); slot < track.EndSlot(); ++slot) {
        if (found[size_t(slot)].found) {
            ++foundCount;
            smallest = std::min(smallest, found[size_t(slot)].strength);
            strengthSum += found[size_t(slot)].strength;
        }
    }

    // 5. The end the lines' black reaches inside the box.
    int endFound = currentEnd;
    if (foundCount > 0) {
        if (mode == 1) {
            int cmin = 0, cmax = 0, cmean = 0;
            m_rle.GetColumnProjection(box, cmin, cmax, cmean, m_projectionScratch);
            if (2 * cmin > 3 * unit)
                smallest = box.Width();
        }
        endFound = side == kLeft ? box.right - smallest : box.left + smallest;
    }
    // 6. An end found well away from the current one moves it outwards and asks for another round.
    bool moved = false;
    if (std::abs(endFound - currentEnd) > unit) {
        moved = true;
        if (side == kLeft ? endFound < currentEnd : endFound > currentEnd)
            currentEnd = endFound;
    }

    // 8. Decide whether the end is reached; otherwise the found lines reach to the current end.
    int result;
    const int lines = track.LineCount();
    if (side == kRight || mode == 0 || foundCount > 4) {
        const int meanStrength = lines > 0 ? strengthSum / lines : 0;
        bool reached = meanStrength < (std::min<int>(8 * v, box.Width()) + 1) / 2 || foundCount < lines - 2;
        if (mode == 0 &&
            ((side == kLeft && box.left <= unit) || (side == kRight && box.right + unit <= width)))
            reached = true;
        if (reached) {
            result = 1;
        } else {
            for (int slot = track.FirstSlot(); slot < track.EndSlot(); ++slot) {
                if (!found[size_t(slot)].found)
                    continue;
                const int row = found[size_t(slot)].row;
                int index = OuterIndex(track, slot, side);
                if (std::abs(row - track.Y(slot, index)) > (v - 1) / 2) {
                    // A row far from the line's own: the line falls back to its first four points.
                    if (side == kLeft) {
                        track.FirstPoint(slot) = TStaveTrack::kNewFirstPoint;
                        index = 18;
                    } else {
                        track.EndPoint(slot) = TStaveTrack::kNewEndPoint;
                        index = 24;
                    }
                }
                track.X(slot, index) = int16_t(currentEnd);
                track.Y(slot, index) = int16_t(row);
            }
            result = 0;
        }
    } else {
        // The left end in the second mode with few lines found: a long first segment is shortened.
        const int outerSlot = track.ClusterSlot(TStaveTrack::LeftOuter);
        const int first = track.FirstPoint(outerSlot);
        const int segment = track.X(outerSlot, first + 2) - track.X(outerSlot, first);
        if (track.EndPoint(outerSlot) - first >= 4 && segment > 16 * v) {
            for (int slot = track.FirstSlot(); slot < track.EndSlot(); ++slot) {
                if (!found[size_t(slot)].found || track.EndPoint(slot) - track.FirstPoint(slot) < 4)
                    continue;
                const int p = track.FirstPoint(slot);
                const int x1 = track.X(slot, p), x2 = track.X(slot, p + 2);
                // A line whose own first segment is shorter than the move loses its first point instead:
                // moved along it, the point would pass the next one and the line's points would no
                // longer run left to right.
                if (segment > 17 * v && x2 - x1 > 16 * v) {
                    const int y1 = track.Y(slot, p), y2 = track.Y(slot, p + 2);
                    const int nx = x1 + 16 * v;
                    track.X(slot, p) = int16_t(nx);
                    track.Y(slot, p) = int16_t(x2 == x1 ? y1 : y1 + int64_t(y2 - y1) * (nx - x1) / (x2 - x1));
                } else if (track.EndPoint(slot) - p > 4) {
                    track.FirstPoint(slot) = int16_t(p + 2);
                }
            }
        }
        result = 0;
    }
    // 9. A moved end always asks for another round.
    return moved ? 0 : result;
}
