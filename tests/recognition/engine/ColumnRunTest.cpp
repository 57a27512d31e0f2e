// The column-run measures of the barline search on hand-made column profiles.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/PageRecognizer.h"
#include "tests/recognition/engine/RecordingNotifier.h"

namespace {

// A recogniser at a resolution given in dots per inch (dpi / 0.0254 pixels per metre truncates back to it).
struct TRecognizerAt {
    explicit TRecognizerAt(int dpi) : recognizer(notifier) {
        const int32_t perMetre = int32_t(std::ceil(dpi / 0.0254023));
        recognizer.SetResolution(perMetre, perMetre);
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
};

// A profile of w columns, h rows tall: the columns [first, first + width) are full, the rest empty.
std::vector<int16_t> FullRun(int w, int h, int first, int width) {
    std::vector<int16_t> profile(size_t(w), 0);
    for (int i = first; i < first + width && i < w; ++i)
        profile[size_t(i)] = int16_t(h);
    return profile;
}

TShortRect Window(int w, int h) {
    TShortRect window;
    window.Set(100, 50, 100 + w, 50 + h);
    return window;
}

} // namespace

TEST(ColumnRuns, WidthClassesAtUnitOne) {
    TRecognizerAt at(100);
    ASSERT_EQ(at.recognizer.GetUnit(), 1);
    const struct { int width, kind; } cases[] = {{1, 2}, {4, 2}, {5, 4}, {11, 4}, {12, 32}, {20, 32}};
    for (const auto& c : cases) {
        const std::vector<int16_t> profile = FullRun(40, 30, 20 - c.width / 2, c.width);
        int x = 0, width = 0;
        EXPECT_EQ(at.recognizer.ClassifyColumnRun(Window(40, 30), 25, x, width, profile), c.kind) << c.width;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(x, 100 + 20 - c.width / 2);
    }
    // Nothing reaches the level: the window's centre and no width.
    int x = 0, width = 7;
    EXPECT_EQ(at.recognizer.ClassifyColumnRun(Window(40, 30), 25, x, width, FullRun(40, 10, 0, 40)), 0);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(width, 0);
}

TEST(ColumnRuns, TiesAtTheSameDistanceFromTheMiddle) {
    // Two single dark columns two either side of the middle column 5.
    TRecognizerAt at(300);
    std::vector<int16_t> profile = FullRun(11, 40, 3, 1);
    profile[7] = 40;
    int x = 0, width = 0;
    at.recognizer.ClassifyColumnRun(Window(11, 40), 30, x, width, profile);
    EXPECT_EQ(x, 103); // the left one
    at.recognizer.ClassifyStaveColumnRun(Window(11, 40), 30, 40, 8, x, width, profile);
    EXPECT_EQ(x, 107); // the right one
    // Nothing at the level: -1 for the stave measure, 0 for the single-stave one.
    EXPECT_EQ(at.recognizer.ClassifyStaveColumnRun(Window(11, 40), 50, 40, 8, x, width, profile), -1);
    EXPECT_EQ(at.recognizer.ClassifySingleStaveColumnRun(Window(11, 40), 50, 40, 8, x, width, profile), 0);
}

TEST(ColumnRuns, LowResolutionsWidenTheRun) {
    // A run of 3 full columns with columns at 15/16 of the level beside it: taken in at 192 dpi, not at 193.
    for (int dpi : {192, 193}) {
        TRecognizerAt at(dpi);
        ASSERT_EQ(at.recognizer.GetResolution(), dpi);
        std::vector<int16_t> profile = FullRun(21, 40, 9, 3);
        profile[8] = profile[12] = 30;
        int x = 0, width = 0;
        at.recognizer.ClassifyColumnRun(Window(21, 40), 32, x, width, profile);
        EXPECT_EQ(width, dpi == 192 ? 5 : 3) << dpi;
    }
}

TEST(ColumnRuns, StaveRunsAndThroughRuns) {
    TRecognizerAt at(300); // unit 4
    int x = 0, width = 0;
    // Thin below 2 units, thick when black over the height across its width, nothing from 4 units.
    EXPECT_EQ(
        at.recognizer.ClassifyStaveColumnRun(Window(40, 80), 60, 80, 10, x, width, FullRun(40, 80, 18, 3)),
        2);
    EXPECT_EQ(
        at.recognizer.ClassifyStaveColumnRun(Window(40, 80), 60, 80, 20, x, width, FullRun(40, 80, 16, 10)),
        4);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(
        at.recognizer.ClassifyStaveColumnRun(Window(40, 80), 60, 80, 30, x, width, FullRun(40, 80, 12, 16)),
        0);
    // A run touching the right edge stops there.
    EXPECT_EQ(
        at.recognizer.ClassifyStaveColumnRun(Window(20, 80), 60, 80, 10, x, width, FullRun(20, 80, 15, 9)),
        2);
    EXPECT_EQ(x, 115);
    EXPECT_EQ(width, 5);
    // A run that spreads by a unit and a half at the wide level is no line, even when thin.
    std::vector<int16_t> spread = FullRun(40, 80, 19, 2);
    for (int i = 13; i < 19; ++i)
        spread[size_t(i)] = 30;
    EXPECT_EQ(at.recognizer.ClassifyThroughColumnRun(Window(40, 80), 20, 70, x, width, spread), 0);
    EXPECT_EQ(at.recognizer.MeasureGapColumnRun(Window(40, 80), 20, 70, spread), 0);
    EXPECT_EQ(
        at.recognizer.ClassifyThroughColumnRun(Window(40, 80), 20, 70, x, width, FullRun(40, 80, 19, 2)), 2);
    EXPECT_EQ(x, 119);
    EXPECT_EQ(at.recognizer.MeasureGapColumnRun(Window(40, 80), 20, 70, FullRun(40, 80, 17, 10)), 4);
    // Only the middle half is searched.
    EXPECT_EQ(at.recognizer.ClassifyThroughColumnRun(Window(40, 80), 20, 70, x, width, FullRun(40, 80, 2, 3)),
              0);
}
