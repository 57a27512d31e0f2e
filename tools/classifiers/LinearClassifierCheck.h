#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/classifiers/FeatureFile.h"

// The check that the program's own linear classifier, given a newly trained block, answers what the trainer's
// model answered on the held-out examples.
//
// The trainer writes its scores beside each block, <block name>.heldout-scores.bin: "QLSC", the example count
// as uint32 (little-endian), then per held-out example of the classifier (in the order of features.bin) its
// three class scores as float64.

using TClassScores = std::array<double, 3>;

// Reads a scores file. False, with a one-line reason naming the file, when it cannot be read, has another
// header or its length is not that of its count.
bool ReadHeldOutScores(const std::filesystem::path& path, std::vector<TClassScores>& scores,
                       std::string& error);

// Two scores closer than this (relative to the larger, at least absolute) count as a tie.
constexpr double kScoreTieTolerance = 1e-9;

struct SLinearCheckResult {
    int examples = 0;
    int agreed = 0;    // the same class, or no class on both sides
    int ties = 0;      // another class, where the trainer's best score ties the runner-up or 0
    int disagreed = 0; // another class without a tie
    double largestScoreDifference = 0.0; // between the program's best score and the trainer's
    int correct = 0;                     // the program's answer equals the example's label
};

// The best class of the scores as the program picks it (the earlier class on ties, none unless above 0),
// -1 for none.
int BestClass(const TClassScores& scores);

// Runs the program's classifier of the given kind with block on the raw features of every example and
// compares each answer with the trainer's scores of the same example. scores must be as many as examples.
SLinearCheckResult CheckLinearClassifier(ELinearClassifier classifier, std::span<const std::byte> block,
                                         std::span<const SFeatureRecord* const> examples,
                                         std::span<const TClassScores> scores);
