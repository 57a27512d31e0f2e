#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/stavestart/AccidentalShapes.h"
#include "recognition/stavestart/KeySignatureReader.h"
#include "tests/recognition/stavestart/AccidentalPage.h"

namespace {

using TProfileTable = std::vector<int16_t>;

TShortRect Rect(int left, int top, int right, int bottom) {
    TShortRect r;
    r.Set(left, top, right, bottom);
    return r;
}

} // namespace

TEST(AccidentalShapes, PeakSearchesAndUnimodality) {
    struct TCase {
        const char* name;
        TProfileTable profile;
        int first;   // FindFirstPeak(profile, max, 2)
        int last;    // FindLastPeak(profile, size - 1, max, 2)
        bool single; // IsUnimodal over the whole profile
    };
    const std::vector<TCase> cases = {
        {"rising", {1, 2, 3, 5, 8}, 4, 4, true},
        {"falling", {8, 5, 3, 2, 1}, 0, 0, true},
        {"one hump", {0, 3, 9, 4, 1}, 2, 2, true},
        // An earlier hump above max - 2 that falls below it again ends the walk at its top.
        {"two humps", {0, 8, 1, 0, 9, 2}, 1, 4, false},
        {"plateau then fall", {2, 6, 6, 6, 1}, 1, 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        int max = 0;
        for (int v : c.profile)
            max = std::max(max, v);
        EXPECT_EQ(FindFirstPeak(c.profile, max, 2), c.first);
        EXPECT_EQ(FindLastPeak(c.profile, int(c.profile.size()) - 1, max, 2), c.last);
        EXPECT_EQ(IsUnimodal(c.profile, int(c.profile.size())), c.single);
    }
    const TProfileTable hump = {0, 3, 9, 4, 1};
    EXPECT_EQ(FindLastPeak(hump, -1, 9, 2), -1);
    // Walks never leave the profile: a key that is not in it, a start beyond it, a count beyond it.
    EXPECT_EQ(FindFirstPeak(hump, 50, 1), 0);
    EXPECT_EQ(FindFirstPeak({}, 0, 1), 0);
    EXPECT_EQ(FindLastPeak(hump, 99, 9, 2), 2);
    EXPECT_EQ(FindLastPeak({}, 3, 0, 1), -1);
    EXPECT_TRUE(IsUnimodal(hump, 1000));
    EXPECT_EQ(MinInRange(hump, 1, 4), 3);
    EXPECT_EQ(MinInRange(hump, 2, 2), 9);
    EXPECT_EQ(MinInRange(hump, 9, 12), 0);
    EXPECT_EQ(CountEmptyLines(Rect(0, 10, 5, 20), hump), 1);
}

TEST(AccidentalShapes, ScoresAtTheirPassMarks) {
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Natural, 28), 0);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Natural, 29), 41);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Natural, 42), 583);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Sharp, 33), 0);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Sharp, 34), 37);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Sharp, 50), 629);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Flat, 18), 0);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Flat, 19), 55);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Flat, 27), 500);
}

TEST(AccidentalShapes, DrawnShapesScore) {
    TAccidentalPage page;
    page.Sharp(100, 134);
    page.Natural(200, 134);
    page.Flat(300, 134);
    ASSERT_TRUE(page.Build());
    std::vector<int16_t> buffer(1000);
    const int y = page.PositionRow(134);
    const int g = 4 * TAccidentalPage::kSpacing;
    TShortRect result;
    const int sharp = TestSharp(page.rle, Rect(100, y - 32, 120, y + 32), result, y, 10, 32, g, buffer);
    const int natural = TestNatural(page.rle, Rect(199, y - 30, 213, y + 30), result, y, 7, 30, g, buffer);
    const int flat = TestFlat(page.rle, Rect(300, y - 20, 314, y + 20), result, y, g, buffer);
    EXPECT_GT(sharp, 0);
    EXPECT_GT(natural, 0);
    EXPECT_GT(flat, 0);
}

namespace {

// Boxes of a key read after a clef box ending at column 150 of the page's stave.
std::array<TShortRect, 8> AfterClef(const TAccidentalPage& page) {
    std::array<TShortRect, 8> boxes{};
    boxes[0] = Rect(80, page.LineY(0) - 20, 150, page.LineY(4) + 20);
    return boxes;
}

} // namespace

TEST(KeySignatureReader, ThreeSharpsInTreble) {
    TAccidentalPage page;
    int x = 160;
    for (int p : {136, 133, 137})
        x = page.Sharp(x, p) + 6;
    ASSERT_TRUE(page.Build());
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    std::array<TShortRect, 8> boxes = AfterClef(page);
    EXPECT_EQ(reader.ReadKeySignature(true, 1, boxes), 0x103);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int left = 160 + 25 * i;
        EXPECT_LE(boxes[size_t(i)].left, left + 6);
        EXPECT_GE(boxes[size_t(i)].right, left + 13);
        EXPECT_LE(boxes[size_t(i)].right, left + 21);
    }
}
