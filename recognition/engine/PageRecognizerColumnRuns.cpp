// Column-run measures: in a window's column profile, the run of columns black over most of the window's
// height nearest its middle, its width, and whether it is a thin or a thick barline, a block or nothing.
#include <algorithm>
#include <cstdlib>

#include "recognition/engine/PageRecognizer.h"

namespace {

// Which of two columns at the same distance from the middle the search tests first, and how far it looks.
enum class ESearch {
    LeftFirst,  // the whole window, the left column first
    RightFirst, // the whole window, the right column first
    MiddleHalf, // the middle half of the window, the right column first
};

int Count(std::span<const int16_t> profile, int i) {
    return i >= 0 && i < int(profile.size()) ? profile[size_t(i)] : 0;
}

// The first column at or above level met from the middle of w columns outwards; -1 when none.
int FindSeed(std::span<const int16_t> profile, int w, int level, ESearch search) {
    int right = w / 2, left = w / 2;
    const int leftLimit = search == ESearch::MiddleHalf ? w / 4 : 0;
    while (left >= leftLimit || right < w) {
        if (search == ESearch::LeftFirst) {
            if (right >= w || left < 0)
                break;
            if (Count(profile, left) >= level)
                return left;
            if (Count(profile, right) >= level)
                return right;
        } else {
            if (search == ESearch::MiddleHalf && left < leftLimit)
                break;
            if (right < w && Count(profile, right) >= level)
                return right;
            if (left >= leftLimit && Count(profile, left) >= level)
                return left;
        }
        ++right;
        --left;
    }
    return -1;
}

// Widens the run [first, last] over the neighbouring columns at or above level, inside the w columns.
void Extend(std::span<const int16_t> profile, int w, int level, int& first, int& last) {
    while (first - 1 >= 0 && Count(profile, first - 1) >= level)
        --first;
    while (last + 1 < w && Count(profile, last + 1) >= level)
        ++last;
}

} // namespace

int CPageRecognizer::ClassifyColumnRun(const TShortRect& window, int level, int& x, int& width,
                                       std::span<const int16_t> profile) const {
    const int w = std::min<int>(window.Width(), int(profile.size())), u = m_unit;
    const int seed = FindSeed(profile, w, level, ESearch::LeftFirst);
    if (seed < 0) {
        x = window.left + window.Width() / 2;
        width = 0;
        return 0;
    }
    int first = seed, last = seed;
    Extend(profile, w, level, first, last);
    // Low resolutions blur the edges: the run takes in the columns at 15/16 of the level.
    if (m_resolution <= 192)
        Extend(profile, w, level - level / 16, first, last);
    width = last - first + 1;
    x = window.left + first;
    const int g = u > 1 ? 2 * u : 4; // the widest thin barline
    if (width <= g)
        return BarlineKind::Thin;
    return width > std::max(u, 3) + 2 * g ? BarlineKind::WideBlock : BarlineKind::Thick;
}

int CPageRecognizer::ClassifyStaveColumnRun(const TShortRect& window, int level, int max, int mean, int& x,
                                            int& width, std::span<const int16_t> profile) const {
    const int w = std::min<int>(window.Width(), int(profile.size())), h = window.Height(), u = m_unit;
    x = width = 0;
    const int seed = FindSeed(profile, w, level, ESearch::RightFirst);
    if (seed < 0)
        return -1;
    int first = seed, last = seed;
    Extend(profile, w, level, first, last);
    // A short dark object broader than its darkest columns: a blob, not a barline.
    if (max < h / 2 + 4 * u) {
        int dark = 0, darkest = 0;
        for (int i = 0; i < w; ++i) {
            dark += Count(profile, i) >= mean + u ? 1 : 0;
            darkest += Count(profile, i) >= max - u / 2 ? 1 : 0;
        }
        if (dark - darkest > u / 2) {
            x = window.left + first;
            width = dark;
            return 0;
        }
    }
    int lowered = level - level / 16;
    if (m_resolution <= 192)
        lowered >>= 4;
    Extend(profile, w, lowered, first, last);
    width = last - first + 1;
    x = window.left + first;
    if (width < 2 * u)
        return BarlineKind::Thin;
    if (width >= 4 * u)
        return 0;
    // A thick barline is black over nearly the whole height across its width.
    int full = 0;
    for (int i = first; i <= last; ++i)
        full += Count(profile, i) >= h - 3 * u ? 1 : 0;
    return std::abs(width - full) <= u && full > 2 * u - u / 2 ? BarlineKind::Thick : 0;
}

int CPageRecognizer::ClassifySingleStaveColumnRun(const TShortRect& window, int level, int max, int mean,
                                                  int& x, int& width,
                                                  std::span<const int16_t> profile) const {
    const int result = ClassifyStaveColumnRun(window, level, max, mean, x, width, profile);
    return result < 0 ? 0 : result;
}

int CPageRecognizer::ClassifyThroughColumnRun(const TShortRect& window, int wideLevel, int narrowLevel,
                                              int& x, int& width, std::span<const int16_t> profile) const {
    const int w = std::min<int>(window.Width(), int(profile.size())), u = m_unit;
    x = width = 0;
    const int level = narrowLevel - 2 * u;
    const int seed = FindSeed(profile, w, level, ESearch::MiddleHalf);
    if (seed < 0)
        return 0;
    int first = seed, last = seed;
    Extend(profile, w, level, first, last);
    x = window.left + first;
    const int narrow = last - first + 1;
    Extend(profile, w, wideLevel, first, last);
    const int wide = last - first + 1;
    width = wide;
    // A run spreading at the wide level is a shape, not a line.
    if (wide - narrow >= u + u / 2)
        return 0;
    width = (wide + narrow) / 2;
    if (width < 2 * u)
        return BarlineKind::Thin;
    return width < 4 * u ? BarlineKind::Thick : 0;
}

int CPageRecognizer::MeasureGapColumnRun(const TShortRect& window, int wideLevel, int narrowLevel,
                                         std::span<const int16_t> profile) const {
    const int w = std::min<int>(window.Width(), int(profile.size())), u = m_unit;
    const int level = narrowLevel - 2 * u;
    const int seed = FindSeed(profile, w, level, ESearch::MiddleHalf);
    if (seed < 0)
        return 0;
    int first = seed, last = seed;
    Extend(profile, w, level, first, last);
    const int narrow = last - first + 1;
    Extend(profile, w, wideLevel, first, last);
    const int wide = last - first + 1;
    if (wide - narrow >= u + u / 2)
        return 0;
    if (wide < 2 * u)
        return BarlineKind::Thin;
    return wide < 4 * u ? BarlineKind::Thick : 0;
}
