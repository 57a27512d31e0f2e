#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/classifiers/TextPageFaces.h"

class IDrawContext;

// The renderer's text pages: lines of characters drawn through the program's drawing context, for the
// nets that read single characters. Each line is one of
//   - words in one of the score painter's text faces, drawn as the painter draws lyrics and texts (a text in
//     a text style, through the text drawer);
//   - single characters, two spaces apart, in one of the Debian text faces, drawn the same way;
//   - the music font's digits: time-signature numbers in the painter's time-signature font, and tuplet
//     numbers in the same font at a smaller staff space.
// Text lines are 6 to 28 points; the characters are those the character net knows (printable ASCII without
// the space and the apostrophe), taken in turn from a shuffled deck so that each appears as often as the
// others; words keep only such characters.

// The size of a page in pixels at 300 dpi and the paper kept free around its lines.
struct SPageGeometry {
    int32_t width = 2480; // A4
    int32_t height = 3508;
    int32_t margin = 150;
};

// What a text page may draw with.
struct STextPageFaces {
    std::vector<SPageFace> painter; // faces of the word lines
    std::vector<SPageFace> debian;  // faces of the character lines
    bool musicFont = false;         // the music font is loaded: music-digit lines are drawn
};

// The characters the character net knows, in code order.
const std::u32string& NetCharacters();

// Paints one page on a white target, line by line from the top margin down until the next line would not
// fit, every choice drawn from the seed: the same seed paints the same page.
void PaintTextPage(IDrawContext& dc, const STextPageFaces& faces, const SPageGeometry& geometry,
                   uint64_t seed);
