#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/engine/Box.h"

// What the example cutter reads of one page's truth (<page>.truth.json of the development set, or of the
// renderer's pages, which use the same form): the boxes of one of the page's two images and its staves.

// One symbol of the truth: its kind ("notehead-solid", "key-sharp", "rest-8th", "lyric-word", ...), its box
// in page pixels, the staff (index over the whole page, top first; the file numbers it within the system of
// the box's measure) and measure it belongs to, and its text for words and numbers, and for time digits the
// digit that the measure's time signature gives it.
struct STruthSymbol {
    std::string kind;
    TBox box;
    int staff = -1;
    int measure = -1;
    std::string text; // UTF-8; empty for symbols
    std::string role; // a number's role ("measure-number", "tuplet", ...); empty otherwise
};

// One staff of one system: the y of its five lines, top first, and its left and right ends, in the pixels of
// the image the page was read for.
struct STruthStaff {
    std::array<double, 5> lineY{};
    double left = 0.0;
    double right = 0.0;
    // On a turned page (the degraded image) the lines slope: lineY holds them at the staff's middle column,
    // and slope is their rise in y per column.
    double slope = 0.0;

    // Distance between neighbouring lines.
    double Spacing() const { return (lineY[4] - lineY[0]) / 4.0; }
    // The y of line i (0 top .. 4 bottom) at column x.
    double LineYAt(int i, double x) const { return lineY[size_t(i)] + slope * (x - 0.5 * (left + right)); }
};

// Which of the page's two images the truth is read for.
enum class EPageVariant { Clean, Degraded };

struct STruthPage {
    std::string pageId;
    std::string engraver; // "lilypond", "musescore" or "renderer"
    EPageVariant variant = EPageVariant::Clean;
    std::filesystem::path image; // <page>.clean.tif or <page>.degraded.tif beside the truth file
    int32_t width = 0;
    int32_t height = 0;
    std::vector<STruthSymbol> symbols; // in the truth's order
    std::vector<STruthStaff> staves;   // every system's staves, top first
    // Kinds of symbol (the part of a kind before its first '-': "notehead", "flag", "tie") that stand on the
    // page but that the truth does not hold completely ("incomplete" in the renderer's score pages); empty
    // for the development set's pages, whose truths hold every symbol of their kinds.
    std::vector<std::string> incomplete;
};

// Reads the truth file for one of its images. False, with a one-line reason naming the file, when it cannot
// be read or is not a truth object. A symbol box that is malformed, has no area or lies outside the page is
// left out and counted in skipped.
bool ReadTruthPage(const std::filesystem::path& truthFile, EPageVariant variant, STruthPage& page,
                   std::string& error, int* skipped = nullptr);
