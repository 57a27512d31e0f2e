#include "recognition/stavestart/ClefScoring.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/engine/RleImage.h"

namespace {

// One row of a criterion table: low, plateau low, plateau high, high and weight.
struct TTrapezoid {
    double low, plateauLow, plateauHigh, high, weight;
};

// Treble features; feature 0 differs between change mode (here) and start mode (kTrebleTopStart).
constexpr TTrapezoid kTreble[kTrebleFeatures] = {
    {-0.5, -0.25, 0.05, 0.25, 1},  // symbol top above the top line / Hh, change mode
    {0.85, 1.0, 1.5, 1.75, 1},     // symbol height / Hh
    {1.7, 2.1, 3.0, 3.66, 1},      // symbol height / symbol width
    {-0.25, -0.125, 0.1, 0.24, 1}, // left minus right half over the space bands / width
    {0.01, 0.165, 0.27, 0.52, 1},  // top space band / width
    {0.22, 0.5, 0.8, 0.95, 1},     // third space band / width
    {0, 0.1, 0.33, 0.5, 1.25},     // upper loop / symbol height
    {0.05, 0.25, 0.8, 1.1, 1.5},   // descending stroke
    {0.1, 0.75, 8.0, 8.0, 1.5},    // lower bowl
};
// At the stave start the treble clef's top stands clearly above the top line.
constexpr TTrapezoid kTrebleTopStart = {-0.4, -0.4, -0.2, 0.05, 1};

constexpr TTrapezoid kBass[kBassFeatures] = {
    {0, 0, 0.125, 0.25, 1},     // symbol top below the top line / Hh
    {0.33, 0.55, 0.8, 1.0, 1},  // symbol height / Hh
    {0.8, 1.2, 2.0, 3.0, 1},    // symbol height / symbol width
    {1.0, 1.45, 6.0, 10.0, 1},  // upper half / lower half mean row count
    {0.175, 0.38, 0.8, 1.0, 1}, // top quarter / box width
    {0, 0.1, 0.3, 0.5, 1},      // bottom quarter / box width
    {0.8, 1.05, 3.0, 4.0, 1},   // quarter above the middle / quarter below it
    {0.15, 0.4, 1.0, 1.0, 1.5}, // lower contours
    {0, 1.75, 2.25, 4.0, 1.5},  // dots
    {0.05, 0.2, 1.0, 1.0, 1.5}, // mass centre
    {0, 0.11, 2.0, 2.0, 1.5},   // inner curl
};

constexpr TTrapezoid kCClef[kCClefFeatures] = {
    {-0.625, -0.375, 0.375, 0.625, 1}, // symbol top - box top / Hh
    {0.6, 0.75, 1.2, 1.4, 1},          // symbol height / Hh
    {1.0, 1.5, 2.0, 2.5, 1},           // symbol height / symbol width
    {0.8, 0.93, 1.0, 1.0, 1.5},        // tallest column run in the first sixth / symbol height
    {0.2, 0.4, 0.8, 1.0, 1.5},         // widest gap between full-height columns
    {0, 0.2, 1.0, 1.0, 1.25},          // upper arm, left end
    {0, 0.3, 1.0, 1.0, 1.25},          // upper arm, right end
    {0, 0.2, 1.0, 1.0, 1.25},          // lower arm, left end
    {0, 0.3, 1.0, 1.0, 1.25},          // lower arm, right end
    {0.25, 0.45, 0.7, 0.9, 1},         // middle third's mean row count / its width
};

void SetCriterion(TFuzzyCriterion& record, const TTrapezoid& t) {
    record = TFuzzyCriterion{t.weight, t.low, t.high, t.plateauLow, t.plateauHigh, 0, 0};
}

int SetCriteria(TFuzzyCriterion* records, std::span<const TTrapezoid> table) {
    for (size_t i = 0; i < table.size(); ++i)
        SetCriterion(records[i], table[i]);
    records[table.size()] = TFuzzyCriterion{};
    return int(table.size()) + 1;
}

template <size_t N> double ScoreValues(TFuzzyCriterion (&records)[N + 1], std::span<const double, N> values) {
    for (size_t i = 0; i < N; ++i)
        records[i].value = values[i];
    return WeightedTrapezoidScore(records, int(N) + 1);
}

} // namespace

int SetTrebleClefCriteria(TFuzzyCriterion* records, int mode) {
    const int n = SetCriteria(records, kTreble);
    if (mode == kClefStartMode)
        SetCriterion(records[0], kTrebleTopStart);
    return n;
}

int SetBassClefCriteria(TFuzzyCriterion* records) {
    return SetCriteria(records, kBass);
}

int SetCClefCriteria(TFuzzyCriterion* records) {
    return SetCriteria(records, kCClef);
}

double ScoreTrebleFeatures(std::span<const double, kTrebleFeatures> values, int mode) {
    TFuzzyCriterion records[kTrebleFeatures + 1];
    SetTrebleClefCriteria(records, mode);
    return ScoreValues<kTrebleFeatures>(records, values);
}

double ScoreBassFeatures(std::span<const double, kBassFeatures> values) {
    TFuzzyCriterion records[kBassFeatures + 1];
    SetBassClefCriteria(records);
    return ScoreValues<kBassFeatures>(records, values);
}

double ScoreCClefFeatures(std::span<const double, kCClefFeatures> values) {
    TFuzzyCriterion records[kCClefFeatures + 1];
    SetCClefCriteria(records);
    return ScoreValues<kCClefFeatures>(records, values);
}

double FeatureRatio(double numerator, double denominator, const TFuzzyCriterion& criterion) {
    if (denominator == 0)
        return criterion.low - 1;
    return numerator / denominator;
}

bool PassesTrebleClefGates(int symbolHeight, int width, int staveHeight) {
    // The symbol must be at least a quarter of the stave tall and between a quarter and twice the stave wide.
    return staveHeight > 0 && symbolHeight >= staveHeight / 4 && width >= staveHeight / 4 &&
           width <= 2 * staveHeight;
}

bool PassesBassClefGates(int symbolHeight, int width, int staveHeight, int staveLines) {
    // The bass scorer reads the four spaces of a five-line stave; other staves give nothing.
    return staveLines == 5 && PassesTrebleClefGates(symbolHeight, width, staveHeight);
}

bool PassesCClefGate(int symbolHeight, int staveHeight) {
    // A C clef spans most of the stave: at least 0.575 of its height.
    return staveHeight > 0 && double(symbolHeight) / staveHeight >= 0.575;
}

EStartClefChoice ChooseStartClef(double treble, double bass, double cClef) {
    if (treble <= kTrebleStartThreshold && bass <= kBassStartThreshold && cClef <= kCClefStartThreshold)
        return EStartClefChoice::PercussionTest;
    if (treble > kTrebleStartThreshold && treble >= bass && treble >= cClef)
        return EStartClefChoice::Treble;
    if (bass > kBassStartThreshold && bass >= cClef)
        return EStartClefChoice::Bass;
    if (cClef > kCClefStartThreshold)
        return EStartClefChoice::CClef;
    return EStartClefChoice::None;
}

int CClefCodeFromGaps(int topGap, int bottomGap, int staveHeight) {
    if (std::abs(topGap - bottomGap) < (staveHeight + 2) / 4)
        return kClefAlto;
    return topGap < bottomGap ? kClefTenor : kClefMezzoSoprano;
}

double FindPercussionMark(const CRleImage& image, const TShortRect& region,
                          std::span<const int16_t> projection, TShortRect& mark) {
    // a is one space of the stave; a bar spans two spaces, from the first to the third line.
    const int a = region.Height() / 4;
    double result = 0;
    if (a <= 0)
        return result;
    const int lo = int(1.8 * a), hi = int(2.2 * a), nearGap = int(0.4 * a);
    const int y1 = region.top + a, y3 = region.top + 3 * a;
    // A bar column's black run through the first line must start near it and end near the third line.
    auto spansBar = [&](int column) {
        int y = y1, end = y1;
        if (image.GetColumnRun(region.left + column, y, end) != 0)
            return false;
        const int last = end - 1;
        return y > y1 - 0.5 * a && y < y1 + 0.2 * a && last > y3 - 0.2 * a && last < y3 + 0.5 * a;
    };
    const int width = std::min<int>(region.Width(), int(projection.size()));
    int previous = -a;
    for (int i = 0; i < width; ++i) {
        if (!(lo < projection[size_t(i)] && projection[size_t(i)] < hi))
            continue;
        const int d = i - previous;
        if (nearGap < d && d < a) {
            double pair = spansBar(i) ? 0.5 : 0;
            if (previous >= 0 && spansBar(previous))
                pair += 0.5;
            if (pair > 0) {
                result = pair;
                mark.Set(region.left + previous, y1, region.left + i, y3);
                previous = i;
            }
        } else {
            previous = i;
        }
    }
    return result;
}

bool CClefChangeKeeper::Offer(const TShortRect& box, double score, TShortRect& toFile) {
    if (!(score > kClefChangeThreshold))
        return false;
    if (!m_hasBest) {
        m_best = box;
        m_bestScore = score;
        m_hasBest = true;
        return false;
    }
    if (box.OverlapsHorizontally(m_best)) {
        if (score >= m_bestScore) {
            m_best = box;
            m_bestScore = score;
        }
        return false;
    }
    toFile = m_best;
    m_best = box;
    m_bestScore = score;
    return true;
}

bool CClefChangeKeeper::Finish(TShortRect& toFile) {
    if (!m_hasBest)
        return false;
    toFile = m_best;
    m_hasBest = false;
    m_bestScore = -1;
    return true;
}

int FindProjectionRun(std::span<const int16_t> projection, int b, int& position, int& end, int& peakIndex) {
    const int length = int(projection.size());
    const int s = position;
    if (s < 0 || s >= length || projection[size_t(s)] <= b)
        return -1;
    int peak = projection[size_t(s)];
    peakIndex = s;
    int first = s;
    while (first > 0 && projection[size_t(first - 1)] > b) {
        --first;
        if (projection[size_t(first)] > peak) {
            peak = projection[size_t(first)];
            peakIndex = first;
        }
    }
    // Right of the start the run bridges short dips to b or below; a count at 5b/6 or below ends it.
    const int floor = 5 * b / 6;
    int last = s, dip = 0;
    for (int i = s + 1; i < length; ++i) {
        const int count = projection[size_t(i)];
        if (count <= floor)
            break;
        if (count <= b) {
            if (++dip > b / 4)
                break;
        } else {
            dip /= 4;
            last = i;
            if (count >= peak) {
                peak = count;
                peakIndex = i;
            }
        }
    }
    position = first;
    end = last;
    return peak;
}

int FindNextCandidateRun(std::span<const int16_t> projection, int b, int& start, int& end, int& peakIndex,
                         bool backwards) {
    const int length = int(projection.size());
    if (backwards) {
        for (int i = std::min(start, length) - 1; i >= 0; --i) {
            int position = i, runEnd = i;
            const int peak = FindProjectionRun(projection, b, position, runEnd, peakIndex);
            if (peak >= 0) {
                start = position;
                end = runEnd;
                return peak;
            }
        }
        return -1;
    }
    for (int i = std::max(end + 1, 0); i < length; ++i) {
        int position = i, runEnd = i;
        const int peak = FindProjectionRun(projection, b, position, runEnd, peakIndex);
        if (peak >= 0) {
            start = position;
            end = runEnd;
            return peak;
        }
    }
    return -1;
}
