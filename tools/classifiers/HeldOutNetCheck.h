#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "tools/classifiers/ExampleFileReader.h"

// The check of new net tables on the held-out examples: the program's own nets, given the tables, answer
// every held-out example of the cutter's file, and their outputs are set beside the trainer's for the same
// examples. The trainer's held-out figures are then the program's, and a table exported in a wrong order or
// an arithmetic that drifted from the program's shows as outputs that disagree.
//
// Files, each net by its name literal (the name of its table file):
// - written into the output folder: <name>.program-outputs.bin, the net's N float32 outputs (little-endian)
//   for each of its held-out examples, in record order; <name>.program-answers.txt, a line
//   "record<tab>class<tab>margin" and then one line per held-out example with its record index in
//   examples.bin, the best class and the margin, as ClassifyBest reports them;
// - read from the comparison folder: <name>.heldout-outputs.bin, the trainer's outputs in the same layout.

// Two outputs agree when they differ by at most this; two best outputs this close are a tie.
constexpr double kOutputTolerance = 1e-4;
// An answer with at least this margin is sure: the classifier pass takes such answers and drops the others.
constexpr float kSureMargin = 0.5f;

// The program's answer for one held-out example.
struct SHeldOutAnswer {
    uint32_t record = 0; // index in examples.bin
    int label = 0;       // the class it should get; -1 for other ink
    int classId = 0;     // the best class
    float margin = 0.0f;
};

// Right: the label's class, or for other ink a margin below kSureMargin, which the classifier pass drops.
bool IsRightAnswer(const SHeldOutAnswer& answer);

// What the check found for one net.
struct SNetCheckFigures {
    int net = 0;
    std::string name;
    int outputCount = 0;
    std::vector<SHeldOutAnswer> answers; // every held-out example of the net, in record order
    size_t right = 0;
    // With a comparison only.
    bool compared = false;
    double largestDifference = 0.0; // NaN when an output on either side was not a number
    size_t examplesBeyondTolerance = 0;
    std::vector<uint32_t> classDisagreements; // records whose best class differs, ties left out
    size_t tiesExcused = 0; // records whose best class differs where the trainer's two best outputs tie

    // Outputs that disagree or a best class that differs.
    bool Failed() const { return examplesBeyondTolerance > 0 || !classDisagreements.empty(); }
};

struct SNetCheckResult {
    uint32_t records = 0;
    size_t heldOut = 0;
    size_t heldOutUnchecked = 0; // held-out examples of nets without a new table
    std::vector<SNetCheckFigures> nets;
};

struct SNetCheckRequest {
    std::filesystem::path examples; // the folder of examples.bin and pages.txt
    std::filesystem::path out;      // where the program's outputs and answers go; made when absent
    std::filesystem::path compare;  // the trainer's outputs; empty for no comparison
};

// Runs each net of `nets` (indices in the library's member order), loaded from `tables`, on its held-out
// examples, writes its outputs and answers and compares them with the trainer's. False with a one-line
// `error` when the examples or a comparison file cannot be read or do not fit (a comparison file must hold
// the outputs of exactly the net's held-out examples), a net's table does not load, or a file cannot be
// written; the disagreements themselves are figures, not errors.
bool CheckHeldOutExamples(const sagacor::INetTableSource& tables, const std::vector<int>& nets,
                          const SNetCheckRequest& request, SNetCheckResult& result, std::string& error);

// The net's answer for a 29 x 29 picture, given as ClassifyBest is given a box of the nets' own size: the cut
// goes in unchanged. The outputs stay in net.GetOutputs().
sagacor::SymbolData RunNetOnPicture(sagacor::LearnedNet& net,
                                    std::span<const uint8_t, kExamplePictureBytes> picture);

// Output index of the best output (the first of equal ones; a NaN ranks last) and whether the second best
// lies within kOutputTolerance of it.
struct SBestOutput {
    size_t index = 0;
    bool tie = false;
};
SBestOutput FindBestOutput(std::span<const float> outputs);
