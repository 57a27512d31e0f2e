// Run listings, level counts, histograms and fits of CRleImage.
#include <algorithm>
#include <cmath>

#include "recognition/engine/Box.h"
#include "recognition/engine/RleImage.h"

// Turns the page's run tables, and profiles handed in by the caller, into lists, counts and fitted
// curves. The two listings walk a row or column by asking GetRowRun or GetColumnRun for the run at
// a position and going on at its end; a local mark of the rows or columns already passed keeps a
// run met by two ascending intervals from being listed twice. A histogram needs its calls in
// order: BuildValueHistogram fills the counts and zeroes the reference pair, the caller then sets
// that pair, and FindHistogramPeak searches. The fits write their outputs only when they return a
// non-zero index.
int CRleImage::ListRowRuns(std::span<const TRunInterval> intervals, int y, std::span<TRunInterval> out,
                           int& count, int wanted) const {
    // A negative count becomes 0 and one larger than the buffer is cut to out.size(), so the
    // stores below cannot run past out.
    const int capacity = std::clamp<int>(count, 0, int(std::min<size_t>(out.size(), INT32_MAX)));
    int listed = 0;
    int visitedEnd = INT32_MIN;
    for (const TRunInterval& interval : intervals) {
        // With intervals (0,5) and (3,12) and a black run [2,10), the first interval lists (2,9)
        // and leaves visitedEnd at 10, so the second starts at 10 and does not meet the run again.
        // This relies on the intervals being in ascending order.
        int position = std::max(interval.first, visitedEnd);
        while (position <= interval.last) {
            int x = position, end = 0;
            const int gap = GetRowRun(x, end, y);
            if (end <= position)
                break; // outside the page: nothing further in this row
            if (gap == wanted) {
                if (listed >= capacity) {
                    count = listed;
                    return 0;
                }
                out[size_t(listed++)] = TRunInterval{x, end - 1};
                // A return of 0 means that out is full, not that runs were left out: the run just
                // stored may have been the last one.
                if (listed == capacity) {
                    count = listed;
                    return 0;
                }
            }
            visitedEnd = end;
            position = end;
        }
    }
    count = listed;
    return 1;
}

// Lists whole runs rather than their overlap with an interval: interval (5,6) meeting run [2,10)
// under a clip of rows 0 to 7 appends (2,7). Earlier contents of out stay, and duplicates are
// avoided only within one call.
void CRleImage::CollectColumnRuns(std::span<const TRunInterval> intervals, int x,
                                  std::vector<TRunInterval>& out, const TBox& clip, int wanted,
                                  bool widen) const {
    const int height = GetHeight();
    int clipTop = 0, clipLast = height - 1;
    if (clip.width != 0 && clip.height != 0) {
        clipTop = clip.y;
        // The sum is taken in 64 bits because a clip box with a very large height would overflow
        // an int.
        clipLast = int(std::min<int64_t>(int64_t(clip.y) + clip.height - 1, INT32_MAX));
    }
    int visitedEnd = INT32_MIN;
    for (TRunInterval interval : intervals) {
        if (widen) {
            // Widening comes before the clip, so the extra row never reaches outside the clip box.
            // An interval (4,6) becomes (3,7) and so also meets a run ending at row 3, which
            // touches it only diagonally.
            interval.first = std::max(interval.first - 1, 0);
            interval.last = std::min(interval.last + 1, height - 1);
        }
        interval.first = std::max(interval.first, clipTop);
        interval.last = std::min(interval.last, clipLast);
        int position = std::max(interval.first, visitedEnd);
        while (position <= interval.last) {
            int y = position, end = 0;
            const int gap = GetColumnRun(x, y, end);
            if (end <= position)
                break;
            if (gap == wanted) {
                const int first = std::max(y, clipTop);
                const int last = std::min(end - 1, clipLast);
                if (first <= last)
                    out.push_back(TRunInterval{first, last});
            }
            // The mark takes the uncut end of the run and moves over unwanted runs too, so a later
            // interval does not look them up again.
            visitedEnd = end;
            position = end;
        }
    }
}

// A value v adds one to each of the levels 0 to v, which makes the result cumulative: the values
// 3, 1, 0 give 3, 2, 1, 1 for levels 0 to 3 of a box at least four rows high. The profile is
// indexed from box.left, not from startX, and the return value is always 0.
int CRleImage::CountLevels(const TShortRect& box, int startX, int limitX, const int16_t* profile,
                           std::span<int16_t> out) const {
    const int rows = std::max(0, box.bottom - box.top);
    // Only as many levels as the box has rows, or as out can hold, are cleared and counted; later
    // entries of out keep their old contents.
    const size_t cleared = std::min(out.size(), size_t(rows));
    std::fill(out.begin(), out.begin() + std::ptrdiff_t(cleared), int16_t(0));
    for (int x = std::max<int>(startX, box.left); x < limitX && x < box.right; ++x) {
        const int value = profile[x - box.left];
        for (int k = 0; k < int(cleared) && value >= k; ++k)
            ++out[size_t(k)];
    }
    return 0;
}

// Zeroes the reference pair, so the caller has to set it after this call and before
// FindHistogramPeak. Values outside 0 to the box height are not counted.
int BuildValueHistogram(const TShortRect& box, const int16_t* profile, THistogramRecord& record) {
    const int height = std::max(0, box.bottom - box.top);
    const int width = std::max(0, box.right - box.left);
    record.box = box;
    record.reference = 0;
    record.referenceCount = 0;
    record.counts.assign(size_t(height) + 1, 0);
    for (int i = 0; i < width; ++i) {
        const int value = profile[i];
        if (value >= 0 && value <= height)
            ++record.counts[size_t(value)];
    }
    int highest = 0;
    // The values 0, 1 and the full height do not compete for the maximum, so blank and completely
    // black lines cannot dominate it. A box less than three rows high returns 0.
    for (int v = 2; v <= height - 1; ++v)
        highest = std::max(highest, record.counts[size_t(v)]);
    return highest;
}

// Scans the counts with a falling threshold until the candidate is at most a quarter above the
// reference. A result beyond the histogram's values means that no peak was placed, so it must not
// be used as an index unchecked.
int FindHistogramPeak(const THistogramRecord& record) {
    // The candidate starts above any value a histogram holds; a limit that high means no peak can be placed.
    constexpr int kNoPeak = 4095;
    constexpr int kUnplaced = 4087;
    const int reference = record.reference;
    const int referenceCount = record.referenceCount;
    const int limit = reference + reference / 4;
    if (limit >= kNoPeak)
        return kUnplaced;
    const int values = int(record.counts.size());
    auto count = [&](int v) { return v >= 0 && v < values ? record.counts[size_t(v)] : 0; };

    int candidate = kNoPeak;
    int threshold = referenceCount - referenceCount / 4;
    // Every pass either lowers the threshold or the candidate; the cap only guards a zero reference count.
    for (int pass = 0; threshold >= referenceCount / 2 && pass < 2 * kNoPeak; ++pass) {
        // With a reference count of 80 the threshold starts at 60 and the passes scan at 50, 40
        // and 30; 30 is below half the count, so no fourth pass follows. Below a count of 8 the
        // step is 0, and only the limit or the pass cap ends the loop.
        threshold -= referenceCount / 8;
        int first = -1;
        for (int v = 2; v < values; ++v) {
            if (count(v) > threshold) {
                first = v;
                break;
            }
        }
        const int previous = candidate;
        if (first >= 0) {
            int best = first + 1;
            for (int v = first + 2; v < values && count(v) > threshold; ++v) {
                if (count(v) > count(best))
                    best = v;
            }
            candidate = best;
        }
        // A pass that finds nothing new still moves the candidate down by one, so an empty
        // histogram with a count of 80 ends at 4092 after three passes.
        if (first < 0 || candidate == previous)
            candidate = previous - 1;
        if (candidate <= limit)
            break;
    }
    return candidate;
}

namespace {

// The points of a profile that the fits take: (i, profile[i]) for i = 1 .. while profile[i] != 0. Returns the
// first index not taken.
int FirstUntaken(const int16_t* profile, int count) {
    int i = 1;
    while (i < count && profile[i] != 0)
        ++i;
    return i;
}

} // namespace

int CRleImage::FitLine(const int16_t* profile, int count, float& slope, float& intercept,
                       float& residual) const {
    const int n = FirstUntaken(profile, count);
    // For count 100 and unit 10 the first untaken index must be at least 25, so a profile whose
    // first zero is at index 20 is refused. A refusal leaves the output references unwritten.
    if (n < std::max(count / 4, 2 * GetUnit()))
        return 0;
    float si = 0, sii = 0, sv = 0, siv = 0;
    for (int i = 1; i < n; ++i) {
        const float fi = float(i), v = float(profile[i]);
        si += fi;
        sii += fi * fi;
        sv += v;
        siv += fi * v;
    }
    const float fn = float(n);
    const float d = fn * sii - si * si;
    if (std::fabs(d) < 1e-10f)
        return 0;
    slope = (fn * siv - sv * si) / d;
    intercept = (sii * sv - si * siv) / d;
    float sum = 0;
    for (int i = 1; i < n; ++i) {
        const float e = float(profile[i]) - (slope * float(i) + intercept);
        sum += e * e;
    }
    residual = sum / fn;
    return n;
}

int CRleImage::FitQuadratic(const int16_t* profile, int count, float& a, float& b, float& c,
                            float& residual) const {
    const int n = FirstUntaken(profile, count);
    if (n < std::max(count / 4, 2 * GetUnit()))
        return 0;
    float s1 = 0, s2 = 0, s3 = 0, s4 = 0, sv = 0, s1v = 0, s2v = 0;
    for (int i = 1; i < n; ++i) {
        const float fi = float(i), v = float(profile[i]);
        s1 += fi;
        s2 += fi * fi;
        s3 += fi * fi * fi;
        s4 += fi * fi * fi * fi;
        sv += v;
        s1v += fi * v;
        s2v += fi * fi * v;
    }
    const float fn = float(n);
    auto det3 = [](float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32,
                   float a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
    };
    // Normal equations of v = a i^2 + b i + c solved by Cramer's rule.
    const float det = det3(s4, s3, s2, s3, s2, s1, s2, s1, fn);
    // A determinant this close to zero means that the points do not fix a parabola, and the
    // divisions below would blow up.
    if (std::fabs(det) < 1e-10f)
        return 0;
    // Each coefficient's determinant is the matrix with that coefficient's column replaced by the
    // right-hand side (s2v, s1v, sv).
    a = det3(s2v, s3, s2, s1v, s2, s1, sv, s1, fn) / det;
    b = det3(s4, s2v, s2, s3, s1v, s1, s2, sv, fn) / det;
    c = det3(s4, s3, s2v, s3, s2, s1v, s2, s1, sv) / det;
    float sum = 0;
    for (int i = 1; i < n; ++i) {
        const float fi = float(i);
        const float e = float(profile[i]) - (a * fi * fi + b * fi + c);
        sum += e * e;
    }
    residual = sum / fn;
    return n;
}
