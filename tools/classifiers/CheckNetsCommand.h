#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// quillora-check-nets --tables DIR --examples DIR --out DIR [--compare DIR]
//                     [--write-test-examples DIR --per-net K]
//
// Runs the program's own nets, each given its new table from DIR (<net name>.bin), on every held-out example
// of the cutter's examples.bin, as the program runs them on a box of their own size. For each net with a new
// table it writes the outputs and answers into the --out folder (HeldOutNetCheck.h gives the files) and
// prints its held-out examples, its accuracy and, with --compare, the largest difference from the trainer's
// outputs and the examples whose best class differs where the trainer's two best outputs do not tie. With
// --write-test-examples it also writes K held-out examples per net that the program answers rightly and
// surely, for the test of the compiled-in nets (CommittedNetExamples.h).
//
// stdout: what was read, the table of figures, what was written and the time taken.
// stderr: the one-line error of bad arguments or unreadable input, and the nets that disagree.

// Exit statuses.
constexpr int kCheckNetsAgree = 0;        // every compared net agrees with the trainer (or none was compared)
constexpr int kCheckNetsDisagree = 1;     // an output differs by more than the tolerance or a class differs
constexpr int kCheckNetsBadArguments = 2; // bad arguments, or input that cannot be read; nothing was checked

struct SCheckNetsArguments {
    std::string tables;
    std::string examples;
    std::string out;
    std::string compare;      // empty for no comparison
    std::string testExamples; // empty for none
    int perNet = 0;
    bool help = false;
};

// Reads the arguments after the program name; false with a one-line `error` otherwise.
bool ParseCheckNetsArguments(const std::vector<std::string>& argv, SCheckNetsArguments& arguments,
                             std::string& error);
// The usage text, one option a line.
std::string CheckNetsUsage();

// The whole command; answers its exit status.
int RunCheckNetsCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);
