/*
 * Turns a description of staves into a page image and packs it as a bitmap. MakeStavePage fills a
 * TPageDrawing, DrawStavePage renders it through CPainter into one byte per pixel, and
 * PackBottomUp makes padded 1-bit rows of that. Notes, words and noise draw in turn from one
 * seeded generator, so switching one on changes the random choices after it. FlipPixels works
 * apart from this, with its own seed, on rows already packed.
 */
#include "tools/stavepages/StavePageGenerator.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Takes unskewed page coordinates, y growing downwards, and keeps a reference to the page, which
// must outlive it. Fills and heads both go through Dot, so skew and clipping happen in one place.
class CPainter {
public:
    CPainter(TInkPage& page, double skewDegrees)
        : m_page(page), m_slope(std::tan(skewDegrees * 3.14159265358979323846 / 180.0)),
          m_centreX(page.width / 2.0), m_centreY(page.height / 2.0) {}

    // Sets one pixel of the unskewed drawing, moved by the page skew (a small rotation about the centre).
    void Dot(int x, int y) {
        // The tangent stands in for the sine and 1 for the cosine, which is close enough for small
        // angles. At 1 degree on a page 2550 wide, the right edge has dx = 1275 and moves up 22
        // rows.
        const double dx = x - m_centreX, dy = y - m_centreY;
        const int px = int(std::lround(m_centreX + dx + dy * m_slope));
        const int py = int(std::lround(m_centreY + dy - dx * m_slope));
        if (px >= 0 && py >= 0 && px < m_page.width && py < m_page.height)
            m_page.ink[size_t(py) * size_t(m_page.width) + size_t(px)] = 1;
    }
    // x1 and y1 are the first column and row not filled; an empty or reversed range draws nothing.
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Dot(x, y);
    }
    // A filled ellipse around (cx, cy), tilted like a note head.
    void Head(int cx, int cy, int rx, int ry) {
        for (int y = -ry; y <= ry; ++y)
            for (int x = -rx; x <= rx; ++x) {
                // 0.9 and 0.45 act as the cosine and sine of about 27 degrees: their squares add
                // up to 1.0125.
                const double u = (x * 0.9 + y * 0.45) / rx, w = (y * 0.9 - x * 0.45) / ry;
                if (u * u + w * w <= 1.0)
                    Dot(cx + x, cy + y);
            }
    }

private:
    TInkPage& m_page;
    double m_slope;
    double m_centreX, m_centreY;
};

// A glyph of text: strokes in a box of about the given height, never wider than it.
void Glyph(CPainter& painter, std::mt19937& random, int x, int baseline, int size) {
    const int width = size * 2 / 3, stroke = std::max(1, size / 8);
    const int shape = int(random() % 4);
    switch (shape) {
    case 0: // a bar
        painter.Fill(x, baseline - size, x + stroke, baseline);
        break;
    case 1: // an o
        for (int a = 0; a < 360; a += 4) {
            const double r = a * 3.14159265358979323846 / 180.0;
            painter.Fill(x + width / 2 + int(std::cos(r) * width / 2),
                         baseline - size / 3 + int(std::sin(r) * size / 3),
                         x + width / 2 + int(std::cos(r) * width / 2) + stroke,
                         baseline - size / 3 + int(std::sin(r) * size / 3) + stroke);
        }
        break;
    case 2: // an n
        painter.Fill(x, baseline - size * 2 / 3, x + stroke, baseline);
        painter.Fill(x, baseline - size * 2 / 3, x + width, baseline - size * 2 / 3 + stroke);
        painter.Fill(x + width - stroke, baseline - size * 2 / 3, x + width, baseline);
        break;
    default: // an l with a foot
        painter.Fill(x, baseline - size, x + stroke, baseline);
        painter.Fill(x, baseline - stroke, x + width / 2, baseline);
        break;
    }
}

// Fills a row with words of 2 to 7 glyphs, cutting the last word short at the right end. At size
// 30 a glyph advances 20 + 7 columns and a word gap adds 30. The size must be positive, or x would
// not move on.
void Words(CPainter& painter, std::mt19937& random, int left, int right, int baseline, int size) {
    int x = left;
    while (x + size < right) {
        const int letters = 2 + int(random() % 6);
        for (int i = 0; i < letters && x + size < right; ++i) {
            Glyph(painter, random, x, baseline, size);
            x += size * 2 / 3 + size / 4;
        }
        x += size;
    }
}

} // namespace

namespace {

// Flips fraction × pixels pixels picked at random (a pixel may be picked twice), each through flip(index).
template <typename Flip>
void FlipRandomPixels(double fraction, std::mt19937& random, size_t pixels, Flip flip) {
    // Rounded down, and 0 for an empty page, which keeps the modulo below from dividing by zero.
    const uint64_t flips = uint64_t(fraction * double(pixels));
    for (uint64_t i = 0; i < flips; ++i)
        flip(size_t(random() % pixels));
}

} // namespace

TInkPage DrawStavePage(const TPageDrawing& drawing) {
    TInkPage page;
    page.width = drawing.width;
    page.height = drawing.height;
    page.ink.assign(size_t(page.width) * size_t(page.height), 0);
    CPainter painter(page, drawing.skewDegrees);
    // The standard fixes this generator's output and the code reduces it by plain modulo, so a
    // seed gives the same numbers with any standard library. The standard distributions do not
    // promise that.
    std::mt19937 random(drawing.seed);

    for (size_t s = 0; s < drawing.staves.size(); ++s) {
        const TStaveDrawing& stave = drawing.staves[s];
        for (int line = 0; line < stave.lineCount; ++line) {
            const int y = stave.top + line * stave.spacing;
            for (int x = stave.left; x < stave.right; ++x) {
                bool broken = false;
                for (const TLineBreak& gap : drawing.breaks)
                    broken = broken || (gap.stave == int(s) && gap.line == line && x >= gap.x0 && x < gap.x1);
                if (!broken)
                    painter.Fill(x, y, x + 1, y + stave.thickness);
            }
        }
        // The first row below the lowest line: five lines from row 400 with spacing 20 and
        // thickness 3 give 400 + 80 + 3 = 483.
        const int bottom = stave.top + (stave.lineCount - 1) * stave.spacing + stave.thickness;
        if (stave.barlines) {
            const int bar = std::max(2, stave.thickness);
            const int measures = 4;
            for (int m = 0; m <= measures; ++m) {
                // Taking the bar's width off first makes the last of the five barlines end exactly
                // at the stave's right end.
                int x = stave.left + (stave.right - stave.left - bar) * m / measures;
                painter.Fill(x, stave.top, x + bar, bottom);
            }
        }
        if (drawing.notes) {
            const int rx = stave.spacing * 2 / 3, ry = stave.spacing / 2;
            for (int x = stave.left + 6 * stave.spacing; x + 4 * stave.spacing < stave.right;
                 x += 3 * stave.spacing + int(random() % unsigned(2 * stave.spacing))) {
                // Counts half spacings down from the top line, so 8 is the fifth line. Heads below
                // the middle line get a stem up on their right, the others a stem down on their
                // left.
                const int step = int(random() % 9);
                const int cy = stave.top + step * stave.spacing / 2 + stave.thickness / 2;
                painter.Head(x, cy, rx, ry);
                const bool up = step > 4;
                const int stemX = up ? x + rx - 1 : x - rx;
                const int stemEnd = up ? cy - 7 * stave.spacing / 2 : cy + 7 * stave.spacing / 2;
                painter.Fill(stemX, std::min(cy, stemEnd), stemX + std::max(2, stave.thickness - 1),
                             std::max(cy, stemEnd));
            }
        }
        if (drawing.text)
            Words(painter, random, stave.left, stave.right, bottom + 3 * stave.spacing,
                  stave.spacing * 3 / 2);
    }
    if (drawing.text && !drawing.staves.empty()) {
        const TStaveDrawing& first = drawing.staves.front();
        Words(painter, random, page.width / 4, page.width * 3 / 4, std::max(first.spacing * 4, first.top / 2),
              first.spacing * 3);
    }
    // Noise comes last, so it hits ink and paper alike.
    if (drawing.noise > 0)
        FlipRandomPixels(drawing.noise, random, page.ink.size(),
                         [&page](size_t pixel) { page.ink[pixel] ^= 1; });
    return page;
}

void FlipPixels(uint8_t* rows, int width, int height, int bytesPerRow, double fraction, uint32_t seed) {
    // The negated comparison refuses NaN as well as zero and negative fractions.
    if (rows == nullptr || width <= 0 || height <= 0 || bytesPerRow < (width + 7) / 8 || !(fraction > 0))
        return;
    std::mt19937 random(seed);
    const size_t pixels = size_t(width) * size_t(height);
    FlipRandomPixels(std::min(fraction, 1.0), random, pixels, [&](size_t pixel) {
        const size_t x = pixel % size_t(width), y = pixel / size_t(width);
        // Column 10 is in byte 1 under mask 0x20. Padding bits are not touched, as x stays below
        // width.
        rows[y * size_t(bytesPerRow) + (x >> 3)] ^= uint8_t(0x80 >> (x & 7));
    });
}

std::vector<uint8_t> PackBottomUp(const TInkPage& page, bool setBitsArePaper) {
    const size_t bytesPerRow = size_t((page.width + 31) / 32) * 4;
    // Starting from paper in either form leaves the row padding as paper.
    std::vector<uint8_t> bits(bytesPerRow * size_t(page.height), setBitsArePaper ? 0xFF : 0x00);
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = bits.data() + size_t(page.height - 1 - y) * bytesPerRow;
        for (int x = 0; x < page.width; ++x) {
            if (page.At(x, y) != setBitsArePaper)
                row[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
            else
                row[size_t(x) >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
    }
    return bits;
}

TPageDrawing MakeStavePage(int width, int height, int dpi, int staveCount, int spacing, int thickness) {
    TPageDrawing drawing;
    drawing.width = width;
    drawing.height = height;
    drawing.dpi = dpi;
    const int margin = width / 12;
    const int top = height / 8;
    // A page 3300 high with 8 staves has top 412 and pitch 2476 / 7 = 353. The stave height plays
    // no part, so too many staves overlap. A single stave gets pitch 0 instead of a division by
    // zero.
    const int pitch = staveCount > 1 ? (height - 2 * top) / (staveCount - 1) : 0;
    for (int i = 0; i < staveCount; ++i) {
        TStaveDrawing stave;
        stave.left = margin;
        stave.right = width - margin;
        stave.top = top + i * pitch;
        stave.spacing = spacing;
        stave.thickness = thickness;
        drawing.staves.push_back(stave);
    }
    return drawing;
}
