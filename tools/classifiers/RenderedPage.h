#pragma once

#include <array>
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

// One glyph of the truth and its box ([left, right) x [top, bottom) pixels): a character the nets read, or on
// a score page a music symbol of the truth's kinds.
struct SRenderedGlyph {
    char character = 0;      // '!' .. '~'
    bool musicDigit = false; // a digit of the music font (a time-signature or tuplet number)
    DcRect box;
    std::string kind; // the truth's kind ("notehead-solid", "time-digit", ...); empty for a character
    std::string text; // a symbol's text (a time digit's digit, a flag's count); empty for none
    int staff = -1;   // a symbol's staff, numbered from the top of its system; -1 for none
};

// One staff of a score page: its five lines' y (line centres, top first) and its left and right ends, in the
// clean page's pixels.
struct SRenderedStaff {
    std::array<double, 5> lineY{};
    double left = 0.0;
    double right = 0.0;
};

// The staves of one system, top first.
struct SRenderedSystem {
    std::vector<SRenderedStaff> staves;
};

// What became of a page's painted glyphs.
struct SGlyphCounts {
    int64_t characters = 0;  // glyphs of the text fonts in the truth
    int64_t musicDigits = 0; // music-font digits in the truth
    int64_t symbols = 0;     // music symbols of a score page in the truth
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
    std::vector<SRenderedSystem> systems; // a score page's systems, top first; none on a text page
    // The kinds of symbol (by the part of the kind before its first '-': "notehead", "flag", "tie") drawn
    // on the page of which the truth misses some or all, sorted: the cutter leaves such a page out of the
    // nets that need every one of them.
    std::vector<std::string> incomplete;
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

// The same for a score page, whose truth candidates are already made: each is checked against the ink of
// glyphsAlone, the page painted with its glyphs only (staff lines, stems, beams and other strokes left out,
// so that a head on a line is checked against its own ink), the ink inside other candidates' boxes taken for
// theirs for music symbols (CheckGlyphInkAmong: touching symbols are each checked on their own ink;
// characters keep the strict check). A candidate of a kind in incompleteKinds that is left out (no ink, ink
// that disagrees, off the degraded page) adds its kind to page.incomplete.
bool MakeRenderedScorePage(const QImage& painted, const QImage& glyphsAlone,
                           const std::vector<SRenderedGlyph>& candidates, SRenderedPage& page,
                           std::string& error);

// The part of a kind before its first '-' ("notehead" of "notehead-solid"), as page.incomplete lists it.
std::string KindFamily(const std::string& kind);

// The truth file's text, in the development set's form with the renderer as its engraver: the systems'
// staves (none on a text page), each character a "character" box with its one-character text (role
// "music-digit" for the music font's), each symbol a box of its kind, and the incomplete kinds.
std::string RenderedTruthJson(const SRenderedPage& page);

// Writes <id>.clean.tif and <id>.degraded.tif (Group 4), <id>.degraded.json (the degradation) and
// <id>.truth.json into the folder, each through a temporary file. False, with a one-line reason, when one
// cannot be written.
bool WriteRenderedPage(const std::filesystem::path& folder, const SRenderedPage& page, std::string& error);
