#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/PageImage.h"
#include "tools/textclassifier/TrainingFonts.h"

// The three sources of training lines, each handing over whole lines (or cut words) as 1-bit images with
// the text they show; cutting them into glyphs and labelling the glyphs is the glyph path's work.
//   synthetic lines: our own texts drawn with the training fonts at 6 to 28 points, clean and degraded;
//   the music font's digits (time signatures and tuplets) and its symbols (ink the leaves must doubt);
//   the words and numbers of the development set's train pages, cut by the truth's word boxes.

enum class ESource {
    Synthetic,
    MusicDigits,
    MusicSymbol,
    TrainPage,
};

const char* SourceName(ESource source);

struct SSourceLine {
    ESource source = ESource::Synthetic;
    std::string family; // font family, "Velmor11" or the engraver folder of a train page
    std::string face;   // font face or page id
    double size = 0;    // points, staff space in pixels or 0
    bool degraded = false;
    bool heldOut = false; // the held-out font family: measured, never trained
    std::u32string text;  // the characters shown, words separated by spaces; empty for a music symbol
    PageImage image;      // 1-bit, set bits are ink
};

// Receives each line; the line may be moved from. Returning false stops the source.
using LineSink = std::function<bool(SSourceLine&)>;

// How much of each source a run draws.
struct SSourcePlan {
    uint64_t seed = 49;
    std::vector<double> points;      // sizes of the synthetic lines
    int linesPerSize = 0;            // synthetic lines per face and size (each clean and degraded)
    std::vector<double> staffSpaces; // staff spaces (pixels) of the music-font digits and symbols
    int digitLinesPerSize = 0;       // music-font digit strings per staff space (each clean and degraded)
};

// Paper around the drawn text, in pixels: room for the degradation's shift and turn.
inline constexpr int32_t kLineMarginPx = 40;

// The synthetic lines of every face, in the order of the faces, sizes and lines. False, with a one-line
// reason, when a face cannot be loaded or a line cannot be made.
bool DrawSyntheticLines(const std::vector<STrainingFont>& fonts, const SSourcePlan& plan,
                        const LineSink& sink, std::string& error);

// Digit strings of one to four digits drawn with the music font, and each of its symbols alone, at every
// staff space of the plan.
bool DrawMusicFontLines(const std::filesystem::path& musicFont, const SSourcePlan& plan, const LineSink& sink,
                        std::string& error);

// Every word box with a text on the train split's pages (clean and degraded), grown by 2 pixels on every
// side and clipped to the page, as the recogniser's callers cut them. Pages whose image or truth cannot be
// read are named in skipped and passed over.
bool CutTrainPageWords(const std::filesystem::path& splitDir, const LineSink& sink,
                       std::vector<std::string>& skipped);
