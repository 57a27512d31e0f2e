#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/PageImage.h"
#include "recognition/classifiers/TextOcrEngine.h"
#include "recognition/engine/PixelRect.h"
#include "tools/textclassifier/NodeTrainer.h"
#include "tools/textclassifier/TrainerPictures.h"

class CImage;

// The glyphs of a training line as the text recogniser sees them: the recogniser's own line finder cuts the
// line into glyphs (components, specks dropped, dots and accents joined by MergeParts) and orders them into
// text lines; the recogniser's engine attaches each glyph to its normalised window, which trims its faint
// rows, settles dots, dashes and glyphs too small to read, and measures the rest with its feature extractor.
// A label can then sit on exactly the glyph the recogniser will classify.

// What the recogniser does with a glyph before its classifier tree sees it.
enum class EGlyphOutcome {
    Tree,     // the tree classifies it: its features train the tree
    Shortcut, // settled before the tree (a dot, a dash, or too small to be read): not trained
};

struct SReadGlyph {
    TPixelRect box; // the trimmed box, in line-image pixels (right and bottom exclusive)
    EGlyphOutcome outcome = EGlyphOutcome::Shortcut;
    FeatureRow features{};         // for a glyph the tree reads
    GlyphGridPicture grid{};       // the normalised 64 x 64 grid, for pictures
    std::shared_ptr<CImage> image; // the glyph's own pixels (set bits are ink), the box before trimming
    TPixelRect untrimmed;          // the glyph's box before trimming
};

// A line's glyphs by text line, top line first, each from left to right.
using ReadLines = std::vector<std::vector<SReadGlyph>>;

// Reads lines and glyph boxes with one engine, as one recogniser does.
class CGlyphReader {
public:
    CGlyphReader();
    CGlyphReader(const CGlyphReader&) = delete;
    CGlyphReader& operator=(const CGlyphReader&) = delete;

    // The glyphs of a 1-bit line image (set bits are ink).
    ReadLines ReadLine(const PageImage& line);

    // Reads box of image (set bits are ink; the box's top-left corner at (x, y) of image) as the recogniser
    // reads one glyph box: trimmed, settled by a shortcut or measured.
    SReadGlyph ReadBox(const CImage& image, const TPixelRect& box, int32_t x, int32_t y);

private:
    CTextOcrEngine m_engine;
};

// The glyphs of a line matched to its characters: the text without its spaces, one character per glyph in
// reading order. Empty when the line finder found another number of glyphs or more than one text line, so
// a label never lands on the wrong glyph.
std::vector<std::pair<char32_t, const SReadGlyph*>> MatchGlyphs(const ReadLines& lines,
                                                                std::u32string_view text);

// Pieces of non-text ink made from a glyph: its left part and its top part, as a box cut through a glyph
// shows them, read as the recogniser reads a box. Glyphs too small to cut give none.
std::vector<SReadGlyph> CutOffPieces(CGlyphReader& reader, const SReadGlyph& glyph);
