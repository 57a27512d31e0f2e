#include "image/SkewEstimate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/PageImage.h"

namespace {

constexpr int kStripWidth = 16;     // pixels of one strip
constexpr int kStripStep = 17;      // from one strip's left edge to the next
constexpr int kMaxFoundStrips = 20; // strips with candidates that the estimate collects
constexpr int kMaxCentres = 32;     // line centres of one strip
constexpr int kMaxCandidates = 20;  // staff candidates of one strip
constexpr int kInkRow = 9;          // a row of a line holds at least this many ink pixels of the strip's 16
constexpr int kGapLimit = 150;      // gaps counted by the histogram: 1 to 149 pixels
constexpr int kGapTolerance = 3;    // the gaps of one staff differ from its first by at most this
constexpr int kMaxBand = 1024;      // most rows of one band
constexpr int kChainStep = 16;      // a chain goes on to a candidate less than this many rows away
constexpr int kMinStrips = 5;       // strips with candidates needed, and points needed on the best chain
constexpr double kDegreesPerRadian = 180 / 3.14159265359;

struct TFoundStrip {
    std::array<TStripPoint, kMaxCandidates> candidates;
    int count = 0;
};

// Follows the chain of candidate start through the found strips, first to the left of the reference strip,
// then to its right; calls visit with every point on it, the start included. Returns the number of points.
template <typename Visit>
int FollowChain(const std::vector<TFoundStrip>& strips, int reference, TStripPoint start, Visit visit) {
    int points = 1;
    visit(start);
    auto step = [&](int s, TStripPoint& current) {
        TStripPoint next = current;
        if (NearestCandidate(strips[size_t(s)].candidates.data(), strips[size_t(s)].count, next) <
            kChainStep) {
            current = next;
            ++points;
            visit(current);
        }
    };
    TStripPoint current = start;
    for (int s = reference - 1; s >= 0; --s)
        step(s, current);
    current = start;
    for (int s = reference + 1; s < int(strips.size()); ++s)
        step(s, current);
    return points;
}

} // namespace

void CountStripInk(const TStripRect& strip, int* counts, const uint8_t* topRow, int32_t bytesPerRow) {
    for (int32_t y = strip.top; y < strip.bottom; ++y) {
        const uint8_t* row = topRow - int64_t(y) * bytesPerRow;
        int ink = 0;
        for (int32_t x = strip.left; x + 8 <= strip.right; x += 8)
            ink += 8 - std::popcount(unsigned(row[x >> 3]));
        counts[y - strip.top] = ink;
    }
}

int NearestCandidate(const TStripPoint* candidates, int count, TStripPoint& point) {
    int best = -1;
    int distance = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        const int d = std::abs(candidates[i].y - point.y);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    if (best >= 0)
        point = candidates[best];
    return distance;
}

double EstimateSkewAndSpacing(const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerRow,
                              int spacingWanted, int* spacing, int resolution) {
    if (spacing)
        *spacing = 0;
    if (bits == nullptr || width <= 0 || height <= 0 || bytesPerRow < (width + 7) / 8)
        return 0;
    const uint8_t* topRow = bits + int64_t(height - 1) * bytesPerRow;
    const int thickest = std::max(resolution, 0) / 5 + 1; // rows of the thickest line
    const int bandHeight = std::min(height / 2, kMaxBand);
    if (bandHeight < 2)
        return 0; // a band that cannot move down
    const int firstStrip = (width / 4) & ~7;
    const int stripsEnd = width - width / 4; // every strip's right edge stays left of this

    std::array<int, kGapLimit> histogram{};
    std::vector<int> counts(static_cast<size_t>(bandHeight));
    std::vector<TFoundStrip> found;
    found.reserve(kMaxFoundStrips);

    // 1. to 3. Bands from an eighth of the page down, until one holds staves in five strips.
    int bandTop = height / 8;
    for (;;) {
        const int bandEnd = bandTop + bandHeight;
        found.clear();
        for (int left = firstStrip; left + kStripWidth < stripsEnd && int(found.size()) < kMaxFoundStrips;
             left += kStripStep) {
            // a. The ink of every band row of the strip.
            CountStripInk(TStripRect{left, bandTop, left + kStripWidth, bandEnd}, counts.data(), topRow,
                          bytesPerRow);
            // b. The centres of the runs of inked rows no thicker than a line.
            std::array<int, kMaxCentres> centres{};
            int centreCount = 0;
            int runStart = -1;
            for (int r = 0; r < bandHeight && centreCount < kMaxCentres; ++r) {
                if (counts[size_t(r)] >= kInkRow) {
                    if (runStart < 0)
                        runStart = r;
                } else if (runStart >= 0) {
                    const int last = r - 1;
                    if (last - runStart + 1 <= thickest)
                        centres[size_t(centreCount++)] = bandTop + (runStart + last) / 2;
                    runStart = -1;
                }
            }
            // c. The gaps between neighbouring centres.
            for (int i = 1; i < centreCount; ++i) {
                const int gap = centres[size_t(i)] - centres[size_t(i - 1)];
                if (gap > 0 && gap < kGapLimit)
                    ++histogram[size_t(gap)];
            }
            if (centreCount >= 2 && spacing)
                *spacing = centres[size_t(centreCount - 1)] - centres[size_t(centreCount - 2)];
            // d. Five centres at one spacing make a staff candidate at the second of them.
            TFoundStrip strip;
            for (int i = 0; i + 4 < centreCount && strip.count < kMaxCandidates; ++i) {
                const int first = centres[size_t(i + 1)] - centres[size_t(i)];
                bool even = true;
                for (int k = 1; k <= 3; ++k)
                    even = even && std::abs(centres[size_t(i + k + 1)] - centres[size_t(i + k)] - first) <=
                                       kGapTolerance;
                if (even)
                    strip.candidates[size_t(strip.count++)] = TStripPoint{left, centres[size_t(i + 1)]};
            }
            // e. A strip with a candidate counts as found.
            if (strip.count > 0)
                found.push_back(strip);
        }
        if (int(found.size()) >= kMinStrips)
            break;
        bandTop = (bandTop + bandEnd) / 2;
        if (bandTop + bandHeight >= height - height / 8)
            return 0;
    }

    // 4. The reference strip holds the most candidates.
    int reference = 0;
    for (int s = 1; s < int(found.size()); ++s) {
        if (found[size_t(s)].count > found[size_t(reference)].count)
            reference = s;
    }
    // 5. The candidate whose chain through the other strips is longest.
    TStripPoint best{};
    int bestLength = 0;
    for (int c = 0; c < found[size_t(reference)].count; ++c) {
        const TStripPoint start = found[size_t(reference)].candidates[size_t(c)];
        const int length = FollowChain(found, reference, start, [](const TStripPoint&) {});
        if (length > bestLength) {
            bestLength = length;
            best = start;
        }
    }

    // 6. The most frequent spacing, from the histogram smoothed over two pixels either side.
    if (spacingWanted && spacing) {
        std::array<int, kGapLimit> smoothed{};
        for (int x = 0; x < kGapLimit; ++x) {
            int sum = histogram[size_t(x)];
            for (int j = std::max(x - 2, 1); j <= std::min(x + 2, kGapLimit - 1); ++j)
                sum += histogram[size_t(j)];
            smoothed[size_t(x)] = sum;
        }
        int beat = smoothed[0];
        int mostFrequent = 0;
        for (int x = 1; x < kGapLimit; ++x) {
            if (smoothed[size_t(x)] > beat) {
                beat = smoothed[size_t(x)];
                mostFrequent = x;
            }
        }
        *spacing = mostFrequent;
    }

    // 7. The angle of the line fitted through the best chain.
    if (bestLength < kMinStrips)
        return 0;
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    const int g = FollowChain(found, reference, best, [&](const TStripPoint& p) {
        sx += p.x;
        sy += p.y;
        sxy += double(p.x) * p.y;
        sxx += double(p.x) * p.x;
    });
    if (g < kMinStrips)
        return 0;
    const double denominator = g * sxx - sx * sx;
    if (denominator == 0)
        return 0;
    const double slope = (g * sxy - sx * sy) / denominator;
    return -std::atan(slope) * kDegreesPerRadian;
}

double EstimateSkewAndSpacing(ImageSlot slot, int spacingWanted, int* spacing, int resolution) {
    if (spacing)
        *spacing = 0;
    if (!SlotHasImage(slot) || GetImageBitCount(*slot) != 1)
        return 0;
    const PageImage* image = *slot;
    int32_t width = 0, height = 0;
    GetImageSize(image, &width, &height);
    return EstimateSkewAndSpacing(image->bits, width, height, image->bytesPerRow, spacingWanted, spacing,
                                  resolution);
}
