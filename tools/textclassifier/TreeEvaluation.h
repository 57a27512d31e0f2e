#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/textclassifier/MemoryTables.h"
#include "tools/textclassifier/TrainingGlyphs.h"
#include "tools/textclassifier/TreeTrainer.h"

// The trained tree's tables, what the program's classifier makes of the held-out glyphs with them, and the
// report of both.

struct STrainedTables {
    std::vector<std::byte> tree;        // the node models in the table's node order
    std::vector<uint8_t> ranges;        // the class ranges
    std::vector<std::string> collapsed; // nodes written in their collapsed linear form, "name (l N)"
    std::vector<std::string> constant;  // untrained nodes written as sending every glyph to one side
};

// The largest tree table: the program carries the tree compiled in.
inline constexpr size_t kMaxTreeTableBytes = 16000000;

// Writes every node's model in the node order (collapsed above kMaxStoredSupportVectors support vectors, and
// the largest of the others too while the table would exceed kMaxTreeTableBytes) and the class ranges of the
// training glyphs; a node left untrained for want of glyphs on a side is written as a model that sends every
// glyph to its other side. False, with a one-line reason, when a model cannot be
// written.
bool MakeTrainedTables(const CTrainedTree& tree, const STreeTrainingSet& set, STrainedTables& tables,
                       std::string& error);

// The held-out figures that decide whether new tables replace the committed ones.
struct SHeldOutScores {
    double trainedClean = 0; // the tree alone, single glyphs of the trained fonts
    double trainedDegraded = 0;
    double heldOutFamilyClean = 0; // single glyphs of the held-out family
    double heldOutFamilyDegraded = 0;
    double rangeRejects = 0; // share of correct clean glyphs of the trained fonts the range test rejects
    std::optional<double> recogniserClean; // the whole recogniser on held-out lines, characters right
    std::optional<double> recogniserDegraded;
};

// What the classifier gives each held-out glyph, with the figures and the report.
struct SEvaluation {
    SHeldOutScores scores;
    std::vector<std::string> answers; // per sample (held-out class glyphs only; else empty)
    std::string report;
};

// The character the program prints for a class when it accepts it ("gs" is ß in UTF-8), the others as named.
std::string ClassifierAnswerOf(const std::string& className);

// Classifies every held-out glyph with the program's classifier over tables and writes the report: per node
// l, form, glyphs per side, C and held-out accuracy; the summary figures; per class the accuracy clean and
// degraded per family; the three largest confusions; the collapsed nodes; the lines used and skipped.
SEvaluation EvaluateTree(const CTrainedTree& tree, const STrainedTables& tables,
                         const CTrainingGlyphs& glyphs);

// The whole recogniser over the tables on held-out lines of the trained fonts: each line is read as a page
// in the recognisers' normal form, and its characters (spaces left out) are compared with the line's by edit
// distance; 0, O and o count as one character, as the recogniser's callers read them. Clean and degraded.
struct SRecogniserScore {
    int64_t right[2] = {0, 0}; // characters right, clean and degraded
    int64_t total[2] = {0, 0}; // characters shown
};
SRecogniserScore ReadHeldOutLines(const STrainedTables& tables, const std::vector<SHeldOutLine>& lines,
                                  int jobs);

// Adds the whole recogniser's figures to an evaluation (its scores and a report section).
void AddRecogniserScores(SEvaluation& evaluation, double clean, int64_t cleanCount, double degraded,
                         int64_t degradedCount);

// The scores of a report written by EvaluateTree; nullopt when text holds none.
std::optional<SHeldOutScores> ReadReportScores(const std::string& text);

// True when fresh scores fall below committed ones on any held-out accuracy (the range share: above).
bool ScoresWorse(const SHeldOutScores& fresh, const SHeldOutScores& committed);
