#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

// A drawn page for the long-symbol searches: flat five-line staves (lines 2 rows thick) added with AddStave,
// each registered as a stave of the hub with a head-width mean of headWidth; after Build the staves' beam
// thickness (B) is beamThickness and the page's run-length tables, stave table and hub are ready. Draw with
// Fill, Line and Arc before Build.
struct TLongSymbolPage {
    TLongSymbolPage(int width, int height) : recognizer(notifier), hub(recognizer.GetHub()) {
        ink.width = width;
        ink.height = height;
        ink.ink.assign(size_t(width) * size_t(height), 0);
    }
    // A stave with its top line at row top, from x left to x right; it joins the previous stave's system
    // unless newSystem is set (the system bits of the stave table).
    void AddStave(int top, int spacing = 20, int left = 20, int right = -1, bool newSystem = false) {
        const bool joins = table.staveCount > 0 && !newSystem;
        if (joins)
            table.staves[size_t(table.staveCount - 1)].systemWord |= StaveSystem::NextInSystem;
        TStave& stave = table.staves[size_t(table.staveCount++)];
        stave.spacing = spacing;
        stave.leftEnd = left;
        stave.rightEnd = right < 0 ? ink.width - 20 : right;
        stave.lineBandLevel = 10;
        stave.sectionCount = 2;
        if (joins)
            stave.systemWord |= StaveSystem::PrevInSystem;
        for (int s = 0; s < 2; ++s) {
            TStaveLines& section = stave.sections[size_t(s)];
            section.x = s == 0 ? stave.leftEnd : stave.rightEnd;
            section.lineCount = 5;
            for (int i = 0; i < 5; ++i)
                section.y[size_t(i)] = top + spacing * i;
        }
        for (int i = 0; i < 5; ++i)
            Fill(stave.leftEnd, top + spacing * i, stave.rightEnd, top + spacing * i + 2);
    }
    // Inks the rectangle [left, right) x [top, bottom), clipped to the page.
    void Fill(int left, int top, int right, int bottom) {
        for (int y = std::max(0, top); y < std::min(bottom, ink.height); ++y)
            for (int x = std::max(0, left); x < std::min(right, ink.width); ++x)
                ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
    }
    // A straight stroke from (x0, y0) to (x1, y1), thickness rows thick below the line.
    void Line(int x0, int y0, int x1, int y1, int thickness = 2) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
            const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
            Fill(x, y, x + 1, y + thickness);
        }
    }
    // An arc from (x0, y) to (x1, y) whose middle lies rise rows above (negative: below) its ends, a parabola
    // thick rows thick at its middle and 1 row at its ends. Where the curve climbs more than a row per
    // column, each column reaches back to the row next to the previous column's, so the stroke stays
    // connected.
    void Arc(int x0, int x1, int y, int rise, int thick = 4) {
        int previous = y;
        for (int x = x0; x <= x1; ++x) {
            const double t = x1 == x0 ? 0 : double(x - x0) / double(x1 - x0);
            const double shape = 4 * t * (1 - t);
            const int centre = y - int(std::lround(rise * shape));
            const int rows = std::max(1, int(std::lround(thick * shape)));
            int top = centre - rows / 2;
            int bottom = top + rows;
            top = std::min(top, previous + 1);
            bottom = std::max(bottom, previous);
            Fill(x, top, x + 1, bottom);
            previous = centre;
        }
    }
    // Builds the run-length page and sets every stave's parameters up (head width, beam thickness).
    void Build(int headWidth = 16, int beamThickness = 8) {
        bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(),
                    std::min(bits.size(), size_t(page->bytesPerRow) * size_t(ink.height)));
        ASSERT_TRUE(recognizer.SetPage(*page));
        // The run-length page is built whether or not the recogniser's own search finds staves; the searches
        // under test read the stave table of this page.
        const int found = recognizer.PrepareRunLengthPage(page->bits);
        ASSERT_TRUE(found > 0 || table.staveCount == 0);
        hub.ResetStaves();
        for (int n = 0; n < table.staveCount; ++n) {
            hub.InitStaveParams(n, table.staves[size_t(n)], headWidth, headWidth + 2, 7);
            hub.GetOrCreateStave(n).GetParams().ResetWeightedSize(beamThickness);
        }
        hub.SetJobPage(page.get());
    }
    CLocStave& Stave(int n = 0) { return hub.GetOrCreateStave(n); }
    CLocStaveParams& Params(int n = 0) { return Stave(n).GetParams(); }
    const CRleImage& Rle() const { return recognizer.GetRleImage(); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TInkPage ink;
    TStaveTable table;
    std::vector<uint8_t> bits;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};
