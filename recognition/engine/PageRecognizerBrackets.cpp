// Brackets and braces left of the staves: a straight thick stroke left of two staves spanning their gap is a
// bracket; a curved sign tapering beside both staves with its middle point in the gap is a brace.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

int StaveHeight(const TStave& stave) {
    const TStaveLines& first = stave.FirstSection();
    return first.y[size_t(std::clamp(first.lineCount, 1, TStaveLines::kMaxLines) - 1)] - first.y[0];
}

// Whether column i of the profile lies below the mean of its two neighbours (a shoulder of a curve).
bool BelowNeighbours(std::span<const int16_t> profile, int i) {
    const int w = int(profile.size());
    return i >= 1 && i + 1 < w && 2 * profile[size_t(i)] < profile[size_t(i - 1)] + profile[size_t(i + 1)];
}

// The columns [left, right] of a stretch with the stroke's edge columns taken in: a stretch split at a level
// can stop one column short of paper, and that last column is the stroke's own edge, whose black count
// depends only on where the edge falls against the pixel grid (a turn of the page by a fraction of a degree
// moves it across the level). The shape tests read a sign's taper, so they read that column too.
std::pair<int, int> WithEdgeColumns(std::span<const int16_t> columns, const TShortRect& box, int left,
                                    int right) {
    const int w = int(columns.size());
    auto at = [&](int x) {
        return x >= box.left && x - box.left < w ? int(columns[size_t(x - box.left)]) : -1;
    };
    auto isEdge = [&](int x, int inner, int outer) {
        return at(x) > 0 && at(x) < at(inner) && at(outer) == 0;
    };
    if (isEdge(left - 1, left, left - 2))
        --left;
    if (isEdge(right + 1, right, right + 2))
        ++right;
    return {left, right};
}

} // namespace

void CPageRecognizer::SplitProfilePeaks(TStretchList& list, std::span<const int16_t> profile, int& position,
                                        const TShortRect& box, int startColumn, int level) {
    const int w = std::min<int>(box.Width(), int(profile.size()));
    auto at = [&](int i) { return i >= 0 && i < w ? int(profile[size_t(i)]) : 0; };
    int i = startColumn - box.left;
    int& p = position;
    while (i >= 0 && i < w && p >= 3) {
        // 1. The right end of the next tall stretch to the left.
        while (i >= 0 && at(i) < level)
            --i;
        if (i < 0) {
            list.words[size_t(p - 1)] = box.left;
            list.words[size_t(p - 2)] = box.left;
            p -= 2;
            break;
        }
        list.words[size_t(p - 1)] = ClampToShort(box.left + i);
        --p;
        // 3. Widened rightwards over a curved shoulder. The widening stops on the first empty column: what
        // lies beyond it is paper, and specks of noise a column or two apart would otherwise carry it on.
        int j = i, moved = 0;
        while (j + 1 < w && at(j) > 0 &&
               (BelowNeighbours(profile.first(size_t(w)), j + 1) ||
                BelowNeighbours(profile.first(size_t(w)), j + 2))) {
            ++j;
            ++moved;
        }
        if (moved > 2)
            list.words[size_t(p)] = ClampToShort(box.left + j - (at(j) >= at(j - 1) ? 1 : 0));
        // 4. and 5. Its left end, widened leftwards over the shoulder the same way.
        while (i >= 0 && at(i) >= level)
            --i;
        j = i;
        while (j - 1 >= 0 && at(j) > 0 &&
               (BelowNeighbours(profile.first(size_t(w)), j - 1) ||
                BelowNeighbours(profile.first(size_t(w)), j - 2)))
            --j;
        i = j + 1 < w && at(j) >= at(j + 1) ? j - 1 : j;
        // 6. The left end.
        list.words[size_t(p - 1)] = ClampToShort(box.left + std::max(i, -1));
        --p;
    }
    if (p % 2 == 1 && p >= 1) {
        list.words[size_t(p - 1)] = box.left;
        --p;
    }
}

int CPageRecognizer::IsBraceShape(const TShortRect& box, std::span<const int16_t> levels, bool gap) const {
    const int h = std::min<int>(box.Height(), int(levels.size()));
    if (h < 3)
        return 0;
    float slope = 0, intercept = 0, residual = 0;
    const int taken = m_rle.FitLine(levels.data(), h, slope, intercept, residual);
    const float steepest = gap ? -0.5f : -0.55f;
    if (taken > 0 && taken - 1 > h / 4 && slope > steepest && slope < -0.1f) {
        const float e = std::fabs(intercept - float(levels[1]));
        if ((e < 4 && residual < 4) || e + residual < 8)
            return 1;
    }
    float a = 0, b = 0, c = 0, curveResidual = 0;
    const int curveTaken = m_rle.FitQuadratic(levels.data(), h, a, b, c, curveResidual);
    if (curveTaken <= 0 || curveTaken - 1 <= h / 4 || !(taken <= 0 || curveResidual < residual))
        return 0;
    const float flattest = gap ? -0.12f : -0.2f;
    const float highest = gap ? 40.0f : 30.0f;
    return a > 0 && a < 0.05f && b > -1.2f && b < flattest && c > 10 && c < highest ? 1 : 0;
}

int CPageRecognizer::IsBraceStaveShape(const TShortRect& box, std::span<const int16_t> levels) const {
    return IsBraceShape(box, levels, false);
}

int CPageRecognizer::IsBraceGapShape(const TShortRect& box, std::span<const int16_t> levels) const {
    return IsBraceShape(box, levels, true);
}

int CPageRecognizer::FindBrackets() {
    TStaveTable& table = *m_staveTable;
    const int W = m_pageBitmap.width, H = m_pageBitmap.height, u = m_unit;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    std::vector<TStretchList> staveLists(static_cast<size_t>(count)), gapLists(static_cast<size_t>(count));
    std::vector<int> staveShapes(size_t(count), 0), gapShapes(size_t(count), 0);
    std::vector<int16_t> profile(size_t(std::max(W, H)) + 1, 0), levels(size_t(std::max(W, H)) + 1, 0);

    // The levels profile of the columns [left, right] of box (from the column projection in profile).
    auto levelsOf = [&](const TShortRect& box, int left, int right) {
        std::fill(levels.begin(), levels.end(), int16_t(0));
        m_rle.CountLevels(box, left, right + 1, profile.data(), levels);
        return std::span<const int16_t>(levels).first(size_t(std::max<int>(box.Height(), 0)));
    };
    // The first pair of list from position p on whose levels profile has the shape; its position or -1.
    auto findShape = [&](const TShortRect& box, TStretchList& list, int p, bool gap) {
        const std::span<const int16_t> columns = std::span<const int16_t>(profile).first(size_t(box.Width()));
        for (int q = p; q + 1 < TStretchList::kWords; q += 2) {
            const auto [left, right] =
                WithEdgeColumns(columns, box, list.words[size_t(q)], list.words[size_t(q + 1)]);
            const auto shape = levelsOf(box, left, right);
            if (gap ? IsBraceGapShape(box, shape) : IsBraceStaveShape(box, shape))
                return q;
        }
        return -1;
    };
    // Steps 1.1 to 1.3 on one box: the stretches of its tall columns, and whether one has the shape.
    auto shapeIn = [&](const TShortRect& box, TStretchList& list, int height, bool gap) {
        list = TStretchList{};
        if (box.IsEmpty())
            return 0;
        int min = 0, max = 0, mean = 0;
        m_rle.GetColumnProjection(box, min, max, mean, profile);
        const std::span<const int16_t> columns = std::span<const int16_t>(profile).first(size_t(box.Width()));
        int p = TStretchList::kWords;
        SplitProfilePeaks(list, columns, p, box, box.right - 1, height - (height + 4) / 8);
        if (p < TStretchList::kWords && list.words[size_t(p + 1)] == box.left)
            p += 2;
        if (p < TStretchList::kWords)
            list.words[0] = int16_t(p);
        const int start = list.words[0] == 0 ? TStretchList::kWords : list.words[0];
        int found = findShape(box, list, start, gap);
        if (found >= 0) {
            if (gap) {
                // The brace's middle leaves the list, which goes on past it.
                std::copy_backward(list.words.begin() + start, list.words.begin() + found,
                                   list.words.begin() + found + 2);
                list.words[0] = int16_t(start + 2);
            }
            return 1;
        }
        // A second look at a lower level, at the tall stretches' feet.
        const int pairs = (TStretchList::kWords - start) / 2;
        const int leftmost = start < TStretchList::kWords ? list.words[size_t(start)] : box.right - 1;
        if (list.words[1] != 0 || pairs >= 4 || leftmost - box.left <= 3)
            return 0;
        int q = start;
        SplitProfilePeaks(list, columns, q, box, leftmost, (height + 2) / 4);
        if (q < start && list.words[size_t(q + 1)] <= box.left)
            q += 2;
        if (q >= start)
            return 0;
        if (list.words[0] == 0 || q < list.words[0])
            list.words[1] = int16_t(q);
        if (list.words[0] == 0) {
            const bool two = TStretchList::kWords - q >= 4;
            // With two stretches, the rightmost one at the stave's start is its start line.
            const int leftEnd = table.Current().leftEnd;
            list.words[0] = two && list.words[8] >= leftEnd - 2 * u ? int16_t(8) : int16_t(10);
        }
        const int chosen = list.words[1] != 0 ? std::max<int>(list.words[0] - 2, q) : list.words[0];
        if (chosen + 1 >= TStretchList::kWords)
            return 0;
        m_rle.GetColumnProjection(box, min, max, mean, profile);
        const auto [left, right] =
            WithEdgeColumns(columns, box, list.words[size_t(chosen)], list.words[size_t(chosen + 1)]);
        for (int x = box.left; x < box.right; ++x)
            if (x < left || x > right)
                profile[size_t(x - box.left)] = 0;
        const auto shape = levelsOf(box, box.left, box.right - 1);
        return gap ? IsBraceGapShape(box, shape) : IsBraceStaveShape(box, shape);
    };

    // 1. The strip beside every stave and the gap above it.
    for (int v = 0; v < count; ++v) {
        TStave& stave = table.staves[size_t(v)];
        stave.bracketWord = stave.leftEndWord = stave.braceWord = stave.clearedWord = 0;
        table.currentStave = v;
        const TStaveLines& first = stave.FirstSection();
        const int h = StaveHeight(stave);
        TShortRect strip;
        strip.Set(std::max(0, first.x - h), std::max(0, first.y[0]), std::min(W, first.x + u),
                  std::min(H, first.y[0] + h + 1));
        staveShapes[size_t(v)] = shapeIn(strip, staveLists[size_t(v)], h, false);
        if (v == 0 || !(stave.systemWord & StaveSystem::PrevInSystem))
            continue;
        const TStave& above = table.staves[size_t(v - 1)];
        const int tallest = std::max(StaveHeight(above), h);
        const int xm = std::max(above.FirstSection().x, first.x);
        TShortRect gap;
        gap.Set(std::max(0, xm - tallest), std::max(0, above.FirstSection().y[0] + StaveHeight(above) + u),
                std::min(W, xm + u), std::min(H, first.y[0] - u));
        gapShapes[size_t(v)] = shapeIn(gap, gapLists[size_t(v)], gap.Height(), true);
    }

    // 2. Brackets: a narrow tall stretch in the gap, left of both staves' start lines.
    for (int v = 1; v < count; ++v) {
        TStave& stave = table.staves[size_t(v)];
        TStave& above = table.staves[size_t(v - 1)];
        const TStretchList& list = gapLists[size_t(v)];
        const int start = list.words[0];
        if (!(stave.systemWord & StaveSystem::PrevInSystem) || start == 0 || start > 8)
            continue;
        const int w = std::max((StaveHeight(above) + 2) / 4, (StaveHeight(stave) + 2) / 4);
        auto nearStart = [&](int x) {
            return std::abs(x - above.leftEnd) <= u || std::abs(x - stave.leftEnd) <= u;
        };
        const int left8 = list.words[8], right8 = list.words[9];
        bool bracket = false;
        if (nearStart(left8) || nearStart(right8)) {
            // The staves' own start line; the stretch left of it is the candidate.
            if (start <= 6) {
                const int left6 = list.words[6], right6 = list.words[7];
                bracket = right6 - left6 >= 1 && right6 - left6 <= w && left8 - right6 <= w;
            }
        } else if (right8 < above.leftEnd && right8 < stave.leftEnd) {
            bracket = right8 - left8 >= 1 && right8 - left8 <= w;
        }
        if (bracket) {
            above.bracketWord |= 4;
            stave.bracketWord |= 8;
        }
    }

    // 3. Braces: the shape beside both staves and in the gap between them.
    for (int i = 1; i < count; ++i) {
        if (staveShapes[size_t(i - 1)] == 1 && staveShapes[size_t(i)] == 1 && gapShapes[size_t(i)] == 1) {
            table.staves[size_t(i - 1)].braceWord |= 4;
            table.staves[size_t(i)].braceWord |= 8;
        }
    }
    table.currentStave = 0;
    return 1;
}
