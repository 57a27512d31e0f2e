#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// quillora-train-text-classifier: trains the character classifier tree and its class ranges from the
// training fonts, the music font and the development set's train pages, and writes the tables, their report
// and pictures to look at.

struct STrainerOptions {
    std::filesystem::path resources = "resources/classifiers"; // where the tables and the report go
    std::filesystem::path work = "build-train/textclassifier"; // pictures and scratch files (build tree)
    std::filesystem::path fontRoot = "/usr/share/fonts";
    std::filesystem::path musicFont;  // Velmor11.ttf; empty: no music-font lines
    std::filesystem::path trainSplit; // the development set's train split; empty: no page words
    uint64_t seed = 49;
    int jobs = 1;
    bool smoke = false;  // a few faces, sizes and lines: a quick look that the whole path works
    bool accept = false; // write tables that score worse than the committed ones
};

// Parses the command line (without the program name). False, with a message, for a bad option.
bool ParseTrainerOptions(const std::vector<std::string>& args, STrainerOptions& options, std::string& error);

// Runs the trainer; 0 on success, 1 when it failed (the reason on err), 2 for a bad command line.
int RunTextClassifierTrainer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
