#pragma once

#include <cstdint>
#include <span>

#include "recognition/engine/FuzzyScore.h"
#include "recognition/engine/ShortRect.h"

class CRleImage;

// Clef codes of the stave-start column. A clef change before a barline carries the code with kClefChangeBit;
// one standing just before the barline that closes its measure, with nothing between them, also carries
// kClefNextMeasureBit: it is in force from the next measure's start.
enum EClefCode : int {
    kClefNone = 0,
    kClefTreble = 1,
    kClefBass = 2,
    kClefMezzoSoprano = 3, // C clef on the second line
    kClefAlto = 4,         // C clef on the middle line
    kClefTenor = 5,        // C clef on the fourth line
    kClefPercussion = 10,
};
constexpr int kClefChangeBit = 0x80;
constexpr int kClefNextMeasureBit = 0x100;

// The scorers' two modes: a clef at the stave start or a clef change inside the stave.
enum EClefScoreMode : int { kClefChangeMode = 0, kClefStartMode = 1 };

// Feature counts of the three shape scorers; each criterion array holds one record more for the result.
constexpr int kTrebleFeatures = 9;
constexpr int kBassFeatures = 11;
constexpr int kCClefFeatures = 10;

// Fill the criterion records (weights and trapezoids, values 0) of each scorer; records must hold the
// features plus the result record. Returns the record count to hand to WeightedTrapezoidScore.
int SetTrebleClefCriteria(TFuzzyCriterion* records, int mode);
int SetBassClefCriteria(TFuzzyCriterion* records);
int SetCClefCriteria(TFuzzyCriterion* records);

// Scores of measured feature values (the arrays have the scorer's feature count), 0..1.
double ScoreTrebleFeatures(std::span<const double, kTrebleFeatures> values, int mode);
double ScoreBassFeatures(std::span<const double, kBassFeatures> values);
double ScoreCClefFeatures(std::span<const double, kCClefFeatures> values);

// A feature value numerator / denominator; a zero denominator gives low - 1 of its criterion so that the
// feature keeps its weight with membership 0.
double FeatureRatio(double numerator, double denominator, const TFuzzyCriterion& criterion);

// Size gates of the scorers, false when the candidate scores 0 at once. symbolHeight and width are the
// symbol's extent, staveHeight the stave height at the candidate.
bool PassesTrebleClefGates(int symbolHeight, int width, int staveHeight);
bool PassesBassClefGates(int symbolHeight, int width, int staveHeight, int staveLines);
bool PassesCClefGate(int symbolHeight, int staveHeight);

// Stave-start thresholds: a score must lie above them to count.
constexpr double kTrebleStartThreshold = 0.64;
constexpr double kBassStartThreshold = 0.66;
constexpr double kCClefStartThreshold = 0.55;
// A clef change counts only with a score above this.
constexpr double kClefChangeThreshold = 0.86;

// What the stave-start decision takes: one family's box, or the percussion test, or nothing.
enum class EStartClefChoice { None, Treble, Bass, CClef, PercussionTest };

// The decision between the three drivers' best scores (-1: nothing rated). Ties go to treble, then bass.
EStartClefChoice ChooseStartClef(double treble, double bass, double cClef);

// The line of a C clef from the gaps between its symbol and the stave's outer lines: 4 (alto) when the two
// gaps differ by less than a quarter of the stave height, else 5 (tenor) with the smaller top gap, else 3.
int CClefCodeFromGaps(int topGap, int bottomGap, int staveHeight);

// Looks for the percussion clef's two bars across the middle spaces of region (stave top to bottom line) in
// its column projection (one count per column of region). Returns 0, 0.5 or 1 (each bar that runs from the
// first to the third line counts a half) and the box from the first bar to the second in mark.
double FindPercussionMark(const CRleImage& image, const TShortRect& region,
                          std::span<const int16_t> projection, TShortRect& mark);

// The change-mode driver's current best: accepted candidates (score above the change threshold) that
// overlap the best horizontally replace it unless they score lower; one that does not overlap sends the
// best out to be filed and becomes the new best.
class CClefChangeKeeper {
public:
    // Offers a candidate; true when an earlier best must be filed now (it is written to toFile).
    bool Offer(const TShortRect& box, double score, TShortRect& toFile);
    // Ends the driver: true when a best is left to be filed (written to toFile).
    bool Finish(TShortRect& toFile);
    bool HasBest() const { return m_hasBest; }
    const TShortRect& Best() const { return m_best; }
    double BestScore() const { return m_bestScore; }

private:
    TShortRect m_best;
    double m_bestScore = -1;
    bool m_hasBest = false;
};

// The run of a column projection around position, with threshold b: -1 when projection[position] <= b.
// Otherwise the run extends left while counts are above b and right while they stay above 5b/6, a dip to
// b or below being bridged while the dip counter (quartered at every column above b) stays within b/4.
// position and end become the run's first and last column; returns the peak count, peakIndex its column
// (the last of equal peaks right of the start).
int FindProjectionRun(std::span<const int16_t> projection, int b, int& position, int& end, int& peakIndex);

// The next run after [start, end] (forwards: from end + 1, so end = -1 starts at column 0) or before it
// (backwards: from start - 1); start and end become the run's columns. -1 when the projection's end (start)
// is reached.
int FindNextCandidateRun(std::span<const int16_t> projection, int b, int& start, int& end, int& peakIndex,
                         bool backwards);
