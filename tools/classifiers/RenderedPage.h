#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/PageImage.h"
#include "platform/DrawContext.h"
#include "tools/classifiers/GlyphRecordingContext.h"
#include "tools/pagemaker/PageDegradation.h"

class QImage;

// A page the renderer painted, made into what the development set holds for an engraved page: the clean and
// the degraded 1-bit page (the page maker's own steps) and the truth of both, whose boxes are the painted
// glyphs that the clean page's ink confirms.

// One glyph of the truth: a character the nets read and its box ([left, right) x [top, bottom) pixels).
struct SRenderedGlyph {
    char character = 0;      // '!' .. '~'
    bool musicDigit = false; // a digit of the music font (a time-signature or tuplet number)
    DcRect box;
};

// What became of a page's painted glyphs.
struct SGlyphCounts {
    int64_t characters = 0;  // glyphs of the text fonts in the truth
    int64_t musicDigits = 0; // music-font digits in the truth
    int64_t noInk = 0;       // left out: no ink inside the box
    int64_t disagreeing = 0; // left out: the glyph's ink and its box differ
    int64_t offDegraded = 0; // in the clean truth but moved off the degraded page

    SGlyphCounts& operator+=(const SGlyphCounts& other);
};

struct SRenderedPage {
    std::string pageId;
    std::string split;  // "train" or "heldout"
    uint64_t seed = 0;  // the page's own seed (painting and degradation)
    PageImage clean;    // set bits are ink
    PageImage degraded; // set bits are ink
    SDegradeParams degradation;
    std::vector<SRenderedGlyph> cleanGlyphs;
    std::vector<SRenderedGlyph> degradedGlyphs; // the clean glyphs moved onto the degraded page
    SGlyphCounts counts;
};

// How far, in pixels, each side of a glyph's box may lie from its ink (the metrics are whole pixels, the
// glyph is drawn at a fraction of one and the clean page keeps pixels of at least half ink).
constexpr int32_t kGlyphInkTolerance = 2;

// The truth glyph of a recorded one: the characters the nets read, in a text font, and the digits of the
// music font. False for anything else (spaces, the apostrophe, music symbols).
bool TruthGlyphOf(const SRecordedGlyph& recorded, SRenderedGlyph& glyph);

// A box moved onto the degraded page: the smallest whole-pixel box around its moved corners, clipped to the
// page. False when nothing of it is left on the page.
bool MoveBox(const SAffine& transform, const DcRect& box, int32_t width, int32_t height, DcRect& moved);

// Fills the page's images and truth from the painted picture (any Qt image, painted black on white) and
// the glyphs recorded while it was painted; the page's seed draws the degradation. False, with a one-line
// reason, when an image cannot be made (out of memory).
bool MakeRenderedPage(const QImage& painted, const std::vector<SRecordedGlyph>& glyphs, SRenderedPage& page,
                      std::string& error);

// The truth file's text, in the development set's form with the renderer as its engraver: no staves, and
// each glyph a "character" box with its one-character text (role "music-digit" for the music font's).
std::string RenderedTruthJson(const SRenderedPage& page);

// Writes <id>.clean.tif and <id>.degraded.tif (Group 4), <id>.degraded.json (the degradation) and
// <id>.truth.json into the folder, each through a temporary file. False, with a one-line reason, when one
// cannot be written.
bool WriteRenderedPage(const std::filesystem::path& folder, const SRenderedPage& page, std::string& error);
