#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"

// A white page with one level five-line stave and sharps, flats and naturals drawn from plain strokes, as
// a printed key signature shows them: the run-length page and the stave record the readers take.
struct TAccidentalPage {
    static constexpr int kSpacing = 20;   // rows from one line to the next
    static constexpr int kThickness = 2;  // rows of a stave line
    static constexpr int kStaveLeft = 40; // first column of the lines

    TAccidentalPage(int width = 800, int height = 400, int top = 150)
        : top(top), rle(&bitmap, &sixth, &unit) {
        SetPageBitmapSize(bitmap, width, height);
        data.assign(bitmap.dataSize, 0xFF);
        for (int line = 0; line < 5; ++line)
            Fill(kStaveLeft, LineY(line), width - 40, LineY(line) + kThickness);
        stave.spacing = kSpacing;
        stave.leftEnd = kStaveLeft;
        stave.rightEnd = width - 40;
        stave.sectionCount = 2;
        stave.lineBandLevel = 5 * kThickness;
        for (int s = 0; s < 2; ++s) {
            TStaveLines& section = stave.sections[size_t(s)];
            section.x = s == 0 ? stave.leftEnd : stave.rightEnd;
            section.lineCount = 5;
            for (int line = 0; line < 5; ++line)
                section.y[size_t(line)] = LineY(line);
        }
    }

    // Row of line k (0 the top line) and of staff position code p (128 the bottom line, 136 the top line).
    int LineY(int k) const { return top + k * kSpacing; }
    int PositionRow(int p) const { return LineY(4) - (p - 128) * kSpacing / 2; }

    void Ink(int x, int y) {
        if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height)
            return;
        uint8_t* row = data.data() + size_t(bitmap.height - 1 - y) * bitmap.bytesPerRow;
        row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Ink(x, y);
    }
    // A bar from (x0, y) to (x1, y - rise), `thick` rows high.
    void Bar(int x0, int x1, int y, int rise, int thick) {
        for (int x = x0; x < x1; ++x) {
            const int yy = y - rise * (x - x0) / std::max(x1 - x0 - 1, 1);
            Fill(x, yy - thick / 2, x + 1, yy - thick / 2 + thick);
        }
    }

    // A sharp centred at staff position p, its left column at x: the left stroke reaches lower, the right
    // one higher, two thick rising bars. Answers its right edge.
    int Sharp(int x, int p) {
        const int y = PositionRow(p);
        Fill(x + 4, y - 26, x + 6, y + 30);
        Fill(x + 13, y - 30, x + 15, y + 26);
        Bar(x, x + 19, y - 9, 4, 5);
        Bar(x, x + 19, y + 11, 4, 5);
        return x + 19;
    }
    // A flat at staff position p, its stem at x: a tall stem and a bowl right of it round the position.
    int Flat(int x, int p) {
        const int y = PositionRow(p);
        Fill(x, y - 40, x + 2, y + 12);
        for (int yy = y - 9; yy < y + 12; ++yy)
            for (int xx = x + 2; xx < x + 14; ++xx) {
                const double dx = (xx - (x + 2)) / 11.0, dy = (yy - (y + 1)) / 10.0;
                const double r = dx * dx + dy * dy;
                if (r <= 1.0 && r >= 0.45 && (dx > 0.15 || std::abs(dy) > 0.6))
                    Ink(xx, yy);
            }
        return x + 14;
    }
    // A natural centred at staff position p, its left column at x: the left stroke reaches higher, the right
    // one lower, two bars between them. Answers its right edge.
    int Natural(int x, int p) {
        const int y = PositionRow(p);
        Fill(x, y - 28, x + 2, y + 12);
        Fill(x + 10, y - 12, x + 12, y + 28);
        Bar(x, x + 12, y - 7, 3, 4);
        Bar(x, x + 12, y + 9, 3, 4);
        return x + 12;
    }

    bool Build() { return rle.Rebuild(bitmap, data.data()); }

    int top;
    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    std::vector<uint8_t> data;
    CRleImage rle;
    TStave stave;
};
