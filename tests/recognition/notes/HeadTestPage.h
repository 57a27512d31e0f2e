#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tools/stavepages/StavePageGenerator.h"

// A small page drawn by hand for the head searches beside a stem: a page recogniser holding its run-length
// page and hub, and the parameters of one level stave with scratch buffers as long as the symbol pass makes
// them. Draw into ink, then Build.
struct THeadTestPage {
    THeadTestPage(int width, int height) : recognizer(notifier), hub(recognizer.GetHub()) {
        ink.width = width;
        ink.height = height;
        ink.ink.assign(size_t(width) * size_t(height), 0);
    }

    // Makes the run-length page from the drawing and sets up the stave's parameters (solid and outline head
    // means seeded with solidMean and outlineMean).
    void Build(const TStave& staveRecord, int solidMean, int outlineMean) {
        bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(),
                    std::min(bits.size(), size_t(page->bytesPerRow) * size_t(ink.height)));
        ASSERT_TRUE(recognizer.SetPage(*page));
        recognizer.PrepareRunLengthPage(page->bits);
        stave = staveRecord;
        params.Init(&stave, &recognizer.GetPageBitmap(), solidMean, outlineMean, 0);
        for (size_t n = 0; n < buffers.size(); ++n) {
            buffers[n].assign(4 * size_t(std::max(ink.width, ink.height)), 0);
            pointers[n] = buffers[n].data();
        }
        params.SetTrBufs(&pointers);
    }

    // Inks the ellipse around (cx, cy) with half axes a and b, turned by angle (radians, counter-clockwise
    // on the page); with a hole, the inner ellipse (half axes ia, ib) stays white: an outline head.
    void Ellipse(double cx, double cy, double a, double b, double angle, double ia = 0, double ib = 0) {
        const double c = std::cos(angle), s = std::sin(angle);
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x) {
                const double dx = x + 0.5 - cx, dy = cy - (y + 0.5);
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                const bool inside = (u * u) / (a * a) + (v * v) / (b * b) <= 1.0;
                const bool inHole = ia > 0 && ib > 0 && (u * u) / (ia * ia) + (v * v) / (ib * ib) < 1.0;
                if (inside && !inHole)
                    ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
            }
    }

    // Inks about percent of the pixels, picked by a generator seeded with seed, and builds the page with a
    // stave of spacing 12 whose head means are 15 and 16.
    void BuildNoise(int percent, uint32_t seed) {
        std::mt19937 random(seed);
        for (uint8_t& pixel : ink.ink)
            pixel = int(random() % 100) < percent ? 1 : 0;
        Build(LevelStave(0, ink.width - 1, 30, 12, 8), 15, 16);
    }
    // A random rectangle with corners from -40 to 40 beyond the page, possibly empty or inverted.
    template <class TRandom> TShortRect RandomRect(TRandom& random) const {
        std::uniform_int_distribution<int> x(-40, ink.width + 40), y(-40, ink.height + 40);
        TShortRect rect;
        rect.Set(x(random), y(random), x(random), y(random));
        return rect;
    }

    TInkPage ink;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    std::vector<uint8_t> bits;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
    TStave stave;
    CLocStaveParams params;
    std::array<std::vector<int16_t>, CLocStaveParams::kTrBufCount> buffers;
    std::array<int16_t*, CLocStaveParams::kTrBufCount> pointers{};
};
