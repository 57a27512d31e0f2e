#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "tools/classifiers/GlyphInkCheck.h"
#include "tools/classifiers/RenderedPage.h"
#include "tools/pagemaker/InkPage.h"

namespace {

// A 60 x 40 page with a 10 x 14 "glyph" at (20, 10) and, where asked, a neighbour to its right.
PageImage GlyphPage(int32_t neighbourLeft) {
    PageImage page;
    EXPECT_EQ(AllocBilevelPage(page, 60, 40), kImageOk);
    const auto fill = [&page](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                SetInk(page, x, y, true);
    };
    fill(20, 10, 30, 24);
    if (neighbourLeft > 0)
        fill(neighbourLeft, 12, neighbourLeft + 6, 24);
    return page;
}

constexpr int32_t kNoNeighbour = 0;

} // namespace

// The glyph's box against the ink, with the renderer's tolerance: metrics a pixel or two off agree; a box off
// its glyph, cut short, or taking in a touching neighbour does not.
TEST(GlyphInkCheck, BoxesAgreeWithTheirGlyphsInkWithinTheTolerance) {
    struct SCase {
        const char* what;
        int32_t neighbourLeft;
        DcRect box;
        EGlyphInk expected;
    };
    const SCase cases[] = {
        {"exact", kNoNeighbour, {20, 10, 30, 24}, EGlyphInk::Agrees},
        {"a pixel wider on every side", kNoNeighbour, {19, 9, 31, 25}, EGlyphInk::Agrees},
        {"two pixels off to the right", kNoNeighbour, {22, 10, 32, 24}, EGlyphInk::Agrees},
        {"three pixels off to the right", kNoNeighbour, {23, 10, 33, 24}, EGlyphInk::Disagrees},
        {"half the glyph", kNoNeighbour, {20, 10, 25, 24}, EGlyphInk::Disagrees},
        {"far too large", kNoNeighbour, {10, 2, 40, 34}, EGlyphInk::Disagrees},
        {"on paper", kNoNeighbour, {40, 10, 50, 24}, EGlyphInk::NoInk},
        {"empty", kNoNeighbour, {20, 10, 20, 24}, EGlyphInk::NoInk},
        {"outside the page", kNoNeighbour, {70, 50, 80, 60}, EGlyphInk::NoInk},
        {"neighbour a pixel away", 31, {20, 10, 30, 24}, EGlyphInk::Agrees},
        {"neighbour touching", 30, {20, 10, 30, 24}, EGlyphInk::Disagrees},
        {"box reaching into a neighbour", 32, {20, 10, 33, 24}, EGlyphInk::Disagrees},
    };
    for (const SCase& c : cases) {
        const PageImage page = GlyphPage(c.neighbourLeft);
        EXPECT_EQ(CheckGlyphInk(page, c.box, kGlyphInkTolerance), c.expected) << c.what;
    }
}

// The glyphs a recorded character becomes in the truth: the characters the nets read, and the music font's
// digits only.
TEST(TruthGlyphs, OnlyNetCharactersAndMusicDigitsEnterTheTruth) {
    struct SCase {
        char32_t character;
        const char* face;
        bool kept;
        char text;
        bool musicDigit;
    };
    const SCase cases[] = {
        {U'A', "Arial", true, 'A', false},           {U'~', "DejaVu Sans", true, '~', false},
        {U'!', "Times New Roman", true, '!', false}, {U' ', "Arial", false, 0, false},
        {U'\'', "Arial", false, 0, false},           {U'\u00DF', "Arial", false, 0, false},
        {U'\uF030', "Velmor11", true, '0', true},    {U'\uF039', "Velmor11", true, '9', true},
        {U'\uF04D', "Velmor11", false, 0, false}, // a filled head
        {U'3', "Velmor11", false, 0, false},      // not a music-font code
    };
    for (const SCase& c : cases) {
        SRecordedGlyph recorded;
        recorded.character = c.character;
        recorded.font.SetFaceName(c.face);
        recorded.box = {1, 2, 3, 4};
        SRenderedGlyph glyph;
        ASSERT_EQ(TruthGlyphOf(recorded, glyph), c.kept) << uint32_t(c.character);
        if (!c.kept)
            continue;
        EXPECT_EQ(glyph.character, c.text);
        EXPECT_EQ(glyph.musicDigit, c.musicDigit);
        EXPECT_EQ(glyph.box, recorded.box);
    }
}

// Boxes carried onto the degraded page: the whole-pixel box around the moved corners, clipped to the page.
TEST(TruthGlyphs, BoxesMoveOntoTheDegradedPageAroundTheirCorners) {
    SAffine shift;
    shift.c = 5.5;
    shift.f = -2.0;
    SAffine quarterTurn; // x' = -y + 100, y' = x
    quarterTurn.a = 0;
    quarterTurn.b = -1;
    quarterTurn.c = 100;
    quarterTurn.d = 1;
    quarterTurn.e = 0;
    struct SCase {
        const char* what;
        SAffine transform;
        DcRect box;
        bool kept;
        DcRect moved;
    };
    const SCase cases[] = {
        {"unmoved", SAffine{}, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {"shifted by a fraction", shift, {10, 20, 30, 40}, true, {15, 18, 36, 38}},
        {"turned", quarterTurn, {10, 20, 30, 40}, true, {60, 10, 80, 30}},
        {"partly off the page", shift, {190, 0, 198, 10}, true, {195, 0, 200, 8}},
        {"wholly off the page", shift, {196, 50, 199, 60}, false, {}},
    };
    for (const SCase& c : cases) {
        DcRect moved;
        ASSERT_EQ(MoveBox(c.transform, c.box, 200, 100, moved), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(moved, c.moved) << c.what;
        }
    }
}
