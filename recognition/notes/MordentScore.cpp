// The outline score of a traced stroke: the plateaus where each outline turns (its highs and lows), cleaned
// of one-column noise, then scored by how many turns each outline makes and by the order in which the turns
// of the two outlines follow one another from left to right.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/notes/MordentDetector.h"

namespace {

// Noise distance in x: 5 % of d, at least one column (percent of d).
constexpr int kNoiseXPercent = 5;
// Noise distance in y: 5 % of d (percent of d).
constexpr int kNoiseYPercent = 5;
// An outline of a mordent turns three times each way; two or four turns score half (per mille).
constexpr int kExactCount = 3;
constexpr int kFullCountScore = 1000;
constexpr int kNearCountScore = 500;
// A stroke whose count or order score falls below one half scores 0 (per mille).
constexpr int kMinPartScore = 500;
// Order score steps for the turns that follow one another as a mordent's do (per mille).
constexpr int kMajorStep = 100;
constexpr int kMinorStep = 50;

// A plateau of equal outline rows where the outline turns: its first column, its end column (one past its
// last; both page x) and its row.
struct TExtremum {
    int16_t first = 0;
    int16_t end = 0;
    int32_t row = 0;
    int Middle() const { return (first + end) / 2; }
};
using TExtrema = std::vector<TExtremum>;

// The highs (smaller row than both neighbouring columns) and lows of one outline; a plateau at an end of
// the outline is judged by its one neighbour.
void FindExtrema(const std::vector<int>& rows, int left, TExtrema& highs, TExtrema& lows) {
    const size_t n = rows.size();
    for (size_t first = 0; first < n;) {
        size_t end = first + 1;
        while (end < n && rows[end] == rows[first])
            ++end;
        const int row = rows[first];
        const bool beforeHigher = first == 0 || rows[first - 1] < row;
        const bool beforeLower = first == 0 || rows[first - 1] > row;
        const bool afterHigher = end == n || rows[end] < row;
        const bool afterLower = end == n || rows[end] > row;
        const TExtremum plateau{int16_t(left + int(first)), int16_t(left + int(end)), row};
        if (beforeLower && afterLower)
            highs.push_back(plateau);
        if (beforeHigher && afterHigher)
            lows.push_back(plateau);
        first = end;
    }
}

// Index of the last extremum of the list ending at or before column x, and of the first starting at or
// after column x; -1 when there is none.
int LastEndingBy(const TExtrema& list, int x) {
    int found = -1;
    for (int i = 0; i < int(list.size()) && list[size_t(i)].end <= x; ++i)
        found = i;
    return found;
}
int FirstStartingFrom(const TExtrema& list, int x) {
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)].first >= x)
            return i;
    return -1;
}

// Removes the extremum s of its list together with the one of its two neighbours in the other list (before
// and after it) whose row is nearer to its own; the neighbour left widens over the columns of both.
void RemoveWithNearerNeighbour(TExtrema& list, int s, TExtrema& other, int before, int after) {
    const int row = list[size_t(s)].row;
    const bool beforeNearer =
        std::abs(other[size_t(before)].row - row) <= std::abs(other[size_t(after)].row - row);
    const int removed = beforeNearer ? before : after;
    TExtremum& kept = other[size_t(beforeNearer ? after : before)];
    kept.first = std::min(kept.first, other[size_t(removed)].first);
    kept.end = std::max(kept.end, other[size_t(removed)].end);
    other.erase(other.begin() + removed);
    list.erase(list.begin() + s);
}

// One noise pass: every one-column extremum of the list whose neighbour in the other list lies within the
// distance (in columns between their facing ends, or in rows) goes with one of its neighbours, until none
// is left. A list of fewer than two extrema is left alone.
void RemoveNoise(TExtrema& list, TExtrema& other, bool inColumns, int distance) {
    const auto near = [&](const TExtremum& e, int neighbour, bool before) {
        if (neighbour < 0)
            return false;
        const TExtremum& o = other[size_t(neighbour)];
        if (!inColumns)
            return std::abs(o.row - e.row) <= distance;
        return (before ? e.first - o.end : o.first - e.end) <= distance;
    };
    for (bool removed = true; removed;) {
        removed = false;
        if (list.size() < 2 || other.size() < 2)
            return;
        for (int i = 0; i < int(list.size()) && !removed; ++i) {
            const TExtremum& e = list[size_t(i)];
            if (e.end - e.first != 1)
                continue;
            const int before = LastEndingBy(other, e.first);
            const int after = FirstStartingFrom(other, e.end);
            if (!near(e, before, true) && !near(e, after, false))
                continue;
            removed = true;
            if (before >= 0 && after >= 0) {
                RemoveWithNearerNeighbour(list, i, other, before, after);
                continue;
            }
            // At an end of the stroke the other list's outermost extremum, which this one touches, is
            // treated in its place; with no neighbour on its far side either, the two go together.
            const int end = before >= 0 ? before : after;
            const TExtremum& o = other[size_t(end)];
            const int outerBefore = LastEndingBy(list, o.first);
            const int outerAfter = FirstStartingFrom(list, o.end);
            if (outerBefore >= 0 && outerAfter >= 0) {
                RemoveWithNearerNeighbour(other, end, list, outerBefore, outerAfter);
            } else {
                other.erase(other.begin() + end);
                list.erase(list.begin() + i);
            }
        }
    }
}

int CountScore(const TExtrema& list) {
    if (list.size() == kExactCount)
        return kFullCountScore;
    if (list.size() == kExactCount - 1 || list.size() == kExactCount + 1)
        return kNearCountScore;
    return 0;
}

// How well the turns of the two outlines follow one another as a mordent's do (per mille): a = highs of
// the upper outline, b = its lows, c = highs of the lower outline, d = its lows.
int OrderScore(const TExtrema& a, const TExtrema& b, const TExtrema& c, const TExtrema& d) {
    const auto leftOf = [](const TExtrema& x, size_t i, const TExtrema& y, size_t j) {
        return i < x.size() && j < y.size() && x[i].Middle() < y[j].Middle();
    };
    const auto lastLeftOf = [](const TExtrema& x, const TExtrema& y) {
        return x.size() >= kExactCount && y.size() >= kExactCount && x.back().Middle() < y.back().Middle();
    };
    // x[i] left of y[j] scores the major step; their column ranges overlapping scores the minor one.
    const auto leftOrOverlapping = [&](const TExtrema& x, size_t i, const TExtrema& y, size_t j) {
        if (i >= x.size() || j >= y.size())
            return 0;
        if (x[i].Middle() < y[j].Middle())
            return kMajorStep;
        const TExtremum& p = x[i];
        const TExtremum& q = y[j];
        const bool overlap = (p.first >= q.first && p.first < q.end) || (q.first < p.end && q.end >= p.end);
        return overlap ? kMinorStep : 0;
    };
    int score = 0;
    if (leftOf(b, 0, a, 0))
        score += kMinorStep;
    for (const auto& [x, i, y, j] :
         {std::tuple{&d, 0, &c, 0}, std::tuple{&c, 0, &a, 0}, std::tuple{&d, 1, &b, 1},
          std::tuple{&b, 1, &c, 1}, std::tuple{&c, 1, &a, 1}, std::tuple{&d, 2, &b, 2}})
        if (leftOf(*x, size_t(i), *y, size_t(j)))
            score += kMajorStep;
    if (lastLeftOf(d, c))
        score += kMajorStep;
    score += leftOrOverlapping(a, 0, d, 1);
    score += leftOrOverlapping(a, 1, d, 2);
    if (lastLeftOf(b, a))
        score += kMinorStep;
    return score;
}

} // namespace

int MordentDetector::ScoreSum(std::span<const TMordentColumn> profile, int left, int spacing) {
    std::vector<int> tops, bottoms;
    tops.reserve(profile.size());
    bottoms.reserve(profile.size());
    for (const TMordentColumn& column : profile) {
        tops.push_back(column.top);
        bottoms.push_back(column.bottom);
    }
    const int noiseX = std::max(1, int(int64_t(spacing) * kNoiseXPercent / 100));
    const int noiseY = int(int64_t(spacing) * kNoiseYPercent / 100);
    TExtrema upperHighs, upperLows, lowerHighs, lowerLows;
    FindExtrema(tops, left, upperHighs, upperLows);
    FindExtrema(bottoms, left, lowerHighs, lowerLows);
    for (auto [highs, lows] : {std::pair{&upperHighs, &upperLows}, std::pair{&lowerHighs, &lowerLows}}) {
        RemoveNoise(*highs, *lows, true, noiseX);
        RemoveNoise(*lows, *highs, true, noiseX);
        RemoveNoise(*highs, *lows, false, noiseY);
        RemoveNoise(*lows, *highs, false, noiseY);
    }

    int countSum = 0;
    for (const TExtrema* list : {&upperHighs, &upperLows, &lowerHighs, &lowerLows}) {
        const int score = CountScore(*list);
        if (score < kMinPartScore)
            return 0;
        countSum += score;
    }
    const int order = OrderScore(upperHighs, upperLows, lowerHighs, lowerLows);
    if (order < kMinPartScore)
        return 0;
    return countSum / 4 + order;
}

double MordentDetector::ScoreProfile(std::span<const TMordentColumn> profile, int left, int spacing) {
    return ScoreSum(profile, left, spacing) / 2000.0;
}
