#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Draws test pages of printed music: staves with chosen line counts, spacing and thickness, broken lines,
// a small skew, noise, text and stems with note heads. The pages feed the recognition tests and benchmarks,
// so they are drawn quickly and exactly from a seed.

// One stave to draw. Its top line starts at (left, top) before the page skew is applied.
struct TStaveDrawing {
    int lineCount = 5;
    int left = 0;
    int right = 0;    // first column after the lines
    int top = 0;      // first row of the top line
    int spacing = 20; // distance from one line's first row to the next line's
    int thickness = 3;
    bool barlines = true; // a barline at both ends and a few inside
};

// A white piece cut out of one line of a stave (columns [x0, x1)).
struct TLineBreak {
    int stave = 0;
    int line = 0;
    int x0 = 0;
    int x1 = 0;
};

struct TPageDrawing {
    int width = 2550;
    int height = 3300;
    int dpi = 300;
    double skewDegrees = 0; // positive turns the page counter-clockwise: lines rise to the right
    std::vector<TStaveDrawing> staves;
    std::vector<TLineBreak> breaks;
    bool text = false;  // a title and words under the staves
    bool notes = false; // note heads with stems on the staves
    double noise = 0;   // fraction of pixels flipped at random
    uint32_t seed = 1;
};

// A page as one byte per pixel, row 0 at the top: 1 for ink, 0 for paper.
struct TInkPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;

    bool At(int x, int y) const { return ink[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

TInkPage DrawStavePage(const TPageDrawing& drawing);

// The page as a bottom-up 1-bit bitmap, rows padded to 32-bit words, bit 7 the leftmost pixel. With
// setBitsArePaper the set bits are the paper (the recognisers' form), otherwise the ink (files' form).
std::vector<uint8_t> PackBottomUp(const TInkPage& page, bool setBitsArePaper);

// Light noise on any 1-bit page: flips fraction × width × height pixels picked by a generator seeded with
// seed (the same pixels for the same seed), in rows of bytesPerRow bytes, bit 7 the leftmost pixel. Pages
// drawn here get the same noise through TPageDrawing::noise.
void FlipPixels(uint8_t* rows, int width, int height, int bytesPerRow, double fraction, uint32_t seed);

// A page of evenly spaced five-line staves across the page: the usual test page.
TPageDrawing MakeStavePage(int width, int height, int dpi, int staveCount, int spacing, int thickness);
