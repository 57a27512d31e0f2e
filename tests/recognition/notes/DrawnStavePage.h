#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

// A page recogniser over a small drawn page with one flat five-line stave (spacing 20, lines 2 rows thick,
// top line at row `top`, from x 20 to width - 20) registered as stave 0 of its hub, with a solid-head mean
// of 16 and an outline-head mean of 18. Draw with Fill, then call Build before the searches run.
struct TDrawnStavePage {
    TDrawnStavePage(int width, int height, int top = 100) : recognizer(notifier), hub(recognizer.GetHub()) {
        ink.width = width;
        ink.height = height;
        ink.ink.assign(size_t(width) * size_t(height), 0);
        stave.spacing = 20;
        stave.leftEnd = 20;
        stave.rightEnd = width - 20;
        stave.lineBandLevel = 10;
        stave.sectionCount = 2;
        for (int s = 0; s < 2; ++s) {
            TStaveLines& section = stave.sections[size_t(s)];
            section.x = s == 0 ? stave.leftEnd : stave.rightEnd;
            section.lineCount = 5;
            for (int i = 0; i < 5; ++i)
                section.y[size_t(i)] = top + 20 * i;
        }
        for (int i = 0; i < 5; ++i)
            Fill(stave.leftEnd, top + 20 * i, stave.rightEnd, top + 20 * i + 2);
    }
    // Inks the rectangle [left, right) x [top, bottom), clipped to the page.
    void Fill(int left, int top, int right, int bottom) {
        for (int y = std::max(0, top); y < std::min(bottom, ink.height); ++y)
            for (int x = std::max(0, left); x < std::min(right, ink.width); ++x)
                ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
    }
    void Build() {
        bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(),
                    std::min(bits.size(), size_t(page->bytesPerRow) * size_t(ink.height)));
        ASSERT_TRUE(recognizer.SetPage(*page));
        ASSERT_GT(recognizer.PrepareRunLengthPage(page->bits), 0);
        hub.InitStaveParams(0, stave, 16, 18, 7);
    }
    CLocStave& Stave() { return hub.GetOrCreateStave(0); }
    CLocStaveParams& Params() { return Stave().GetParams(); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TInkPage ink;
    TStave stave;
    std::vector<uint8_t> bits;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};
