#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/engine/Box.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/TruthPage.h"

namespace sagacor {
class Image;
}

// quillora-cut-examples --pages FILE --out DIR [--traces DIR] [--seed N] [--jobs N] [--nets a,b]
//                       [--geometry-report]
//
// Cuts the classifier nets' training and held-out examples from the pages of a list: each page is loaded as
// a recognition job loads it, its grey page made as the symbol pass makes it, and every box the box makers
// and the recorded classify calls give is cut through the nets' own crop and fit (tools/classifiers/
// ExampleFormat.md gives the files). The files are the same bytes for the same input and seed whatever the
// number of jobs.

// One line of the page list: `<truth.json>\t<clean|degraded>\t<source 0..5>\t<train|heldout>`.
struct SPageListEntry {
    std::filesystem::path truth;
    EPageVariant variant = EPageVariant::Clean;
    int source = 0;
    bool heldOut = false;
};

// Reads the page list; false with a one-line error naming the file and line of the first bad line. Empty
// lines and lines starting with '#' are passed over.
bool ReadPageList(const std::filesystem::path& file, std::vector<SPageListEntry>& pages, std::string& error);

// The index of a net in the library's member order from its name literal ("dotNet"), -1 for none.
int NetIndexOfName(std::string_view name);
// The name literal of a net index.
std::string_view NetNameOfIndex(int net);
// True when the net has the class "none" (171).
bool NetHasNoneClass(int net);
// True when a page whose truth lacks some symbols of the given kinds (STruthPage::incomplete) can still give
// the net's examples: the net's boxes need none of those kinds complete. The note nets take their "none"
// examples beside stems and on the empty stave, where a missing head or flag would be labelled "none";
// ShortTieNet needs every tie and slur.
bool NetServedByPage(int net, const std::vector<std::string>& incomplete);

// One classify call of a trace file (quillora-recognise --trace-classifiers).
struct STracedCall {
    int net = 0;
    TBox box;
};
// Reads the calls of a trace file whose image is imageName (the file name of its first field); lines of
// other images or of unknown nets, and malformed lines, are counted in skipped. False when the file cannot
// be read.
bool ReadTraceFile(const std::filesystem::path& file, const std::string& imageName,
                   std::vector<STracedCall>& calls, int& skipped, std::string& error);

// The class of a recorded call by the truth: the class of the truth symbol centred in its box that fits
// the box sensibly; otherwise "none" (171), other ink (-1) for the musical-symbols net, or nullopt for a net
// with neither (its call cannot be labelled).
std::optional<int> LabelTracedCall(const STracedCall& call, const std::vector<STruthSymbol>& symbols);

// A box moved by up to two pixels and each side scaled by up to 10 %, about its centre.
TBox JitterBox(const TBox& box, std::mt19937& random);

// The 841 bytes of the picture a net reads for the box, rows top first; false for a box the nets cannot
// cut (no area, too large).
bool CutPicture(const sagacor::Image& grey, const TBox& box, std::array<uint8_t, 841>& picture);

struct SCutOptions {
    std::filesystem::path tracesDir; // empty for none
    std::vector<int> nets;           // empty for every net
    uint32_t seed = 1;
    bool geometryReport = false;
};

// How a net's cutter boxes meet its caller's recorded boxes on the pages cut.
struct SGeometryCount {
    int symbols = 0; // cutter boxes of the net's classes on pages with the net's recorded calls
    int paired = 0;  // of those, with a recorded box centred on the same place (the caller asked there)
    int exact = 0;   // of those, equal to a recorded box
    int nearly = 0;  // within a pixel on every side
    int traced = 0;  // recorded calls
};

// What cutting one page gives.
struct SPageCut {
    bool loaded = false;
    std::string message; // why the page was not loaded
    std::string pageId;
    std::string imagePath;
    std::vector<uint8_t> examples; // records of examples.bin
    std::vector<uint8_t> features; // records of features.bin
    uint32_t exampleCount = 0;
    uint32_t featureCount = 0;
    int skippedTruthBoxes = 0;                 // malformed, empty or off the page in the truth
    int skippedBoxes = 0;                      // boxes the cutter could not cut (off the page, no area)
    int skippedCalls = 0;                      // trace lines not used
    std::map<std::pair<int, int>, int> counts; // (net, class) -> examples
    std::map<int, SGeometryCount> geometry;    // by net
};

// Cuts the examples of one page (index = its line in the list, which seeds its generator).
SPageCut CutPage(const SPageListEntry& entry, uint32_t index, const SCutOptions& options);

// The whole command; answers its exit status (0 written, 1 not written, 2 bad arguments or input).
int RunCutExamplesCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);
