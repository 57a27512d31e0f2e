// The flag count at a stem end, the flag bands beside a stem and the wavy line test, on small drawn pages.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr int kSpacing = 20;
constexpr int kStemLeft = 200; // the stems' first column
constexpr int kStemWidth = 3;
constexpr int kStemRight = kStemLeft + kStemWidth;

void Ink(TInkPage& page, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
            page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
}

// A flag hanging from row top of a stem up: a wedge that widens along the stem for seven rows, then a body
// drifting right and down, `length` rows below the top in all. skipRow (relative to top) is left white.
void Flag(TInkPage& page, int top, int length = 45, int skipRow = -1) {
    for (int k = 0; k < length; ++k) {
        if (k == skipRow)
            continue;
        if (k <= 6) {
            Ink(page, kStemRight, top + k, kStemRight + std::min(2 + k, 7), top + k + 1);
        } else {
            const int left = (k - 5) / 2, width = std::max(3, 7 - (k - 6) / 6);
            Ink(page, kStemRight + left, top + k, kStemRight + left + width, top + k + 1);
        }
    }
}

// A five-line stave record of spacing 20 (height 80) for the measures; the page itself has no lines.
TStave MeasureStave(int lines = 5) {
    TStave stave;
    stave.spacing = kSpacing;
    stave.leftEnd = 20;
    stave.rightEnd = 380;
    stave.sectionCount = 2;
    stave.lineBandLevel = 2 * lines;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? stave.leftEnd : stave.rightEnd;
        section.lineCount = lines;
        for (int i = 0; i < lines; ++i)
            section.y[size_t(i)] = 100 + kSpacing * i;
    }
    return stave;
}

// A recogniser over a drawn page, with stave parameters for the measures.
struct TFlagPage {
    explicit TFlagPage(int width = 400, int height = 400) : recognizer(notifier) {
        page.width = width;
        page.height = height;
        page.ink.assign(size_t(width) * size_t(height), 0);
    }
    void Build(int lines = 5) {
        bits = PackBottomUp(page, true);
        recognizer.SetResolution(11811, 11811); // 300 dpi
        ASSERT_TRUE(recognizer.SetPageSize(page.width, page.height));
        recognizer.PrepareRunLengthPage(bits.data());
        stave = MeasureStave(lines);
        params.Init(&stave, &recognizer.GetPageBitmap(), 16, 18, 7);
    }
    TShortRect Stem(int top, int bottom) const {
        TShortRect box;
        box.Set(kStemLeft, top, kStemRight, bottom);
        return box;
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    TInkPage page;
    std::vector<uint8_t> bits;
    TStave stave;
    CLocStaveParams params;
};

} // namespace

TEST(FlagCount, TheNetDecidesOneFlagOrNoneAndTheRulesCountMore) {
    struct TCase {
        int classId, ruleCount, flags;
    } cases[] = {
        {202, 1, 1}, {204, 1, 3}, {206, 1, 5}, {171, 1, 0}, {171, 0, 0}, // one flag or none: the net decides
        {202, 3, 3}, {171, 2, 2}, {171, 6, 5}, // two or more by the rules: the rules, at most five
        {0, 1, 1},   {0, 6, 5},   {15, 3, 3},  {201, 0, 0}, // unloaded or unknown: the rules, at most five
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CPageRecognizer::FlagCountFromNet(c.classId, c.ruleCount), c.flags) << c.classId;
}

TEST(FlagCount, CountsOneAndTwoFlagsAndNoneOnABareStem) {
    TFlagPage p;
    Flag(p.page, 100);                            // an eighth
    Ink(p.page, kStemLeft, 100, kStemRight, 170); // its stem
    p.Build();
    TShortRect flagBox;
    EXPECT_EQ(p.recognizer.CountFlags(p.Stem(100, 170), true, flagBox, p.params), 1);
    EXPECT_EQ(flagBox.left, kStemRight);
    EXPECT_GE(flagBox.top, 100);
    EXPECT_GT(flagBox.bottom - flagBox.top, 16);

    TFlagPage two;
    Flag(two.page, 100);
    Flag(two.page, 124); // a sixteenth
    Ink(two.page, kStemLeft, 100, kStemRight, 190);
    two.Build();
    EXPECT_EQ(two.recognizer.CountFlags(two.Stem(100, 190), true, flagBox, two.params), 2);

    TFlagPage bare;
    Ink(bare.page, kStemLeft, 100, kStemRight, 190);
    bare.Build();
    EXPECT_EQ(bare.recognizer.CountFlags(bare.Stem(100, 190), true, flagBox, bare.params), 0);
    EXPECT_TRUE(flagBox.IsEmpty());
}

TEST(FlagCount, StaveLinesThroughTheFlagsAreNoFlags) {
    // The stave's five lines (rows 100 + 20 i, two thick) cross the stem and both flags.
    for (const int flags : {0, 1, 2}) {
        SCOPED_TRACE(flags);
        TFlagPage p;
        for (int i = 0; i < 5; ++i)
            Ink(p.page, 20, 100 + 20 * i, 380, 102 + 20 * i);
        for (int k = 0; k < flags; ++k)
            Flag(p.page, 95 + 24 * k);
        Ink(p.page, kStemLeft, 95, kStemRight, 190);
        p.Build();
        TShortRect flagBox;
        EXPECT_EQ(p.recognizer.CountFlags(p.Stem(95, 190), true, flagBox, p.params), flags);
    }
}

TEST(FlagCount, TheFlagNetDecidesOnlyTheThinFlagsSingleFlag) {
    // A flag on the stem's own ink, counted by the peak rule, and a detached hairline flag that only the
    // thin-flag search finds: the net's answer settles the hairline's count and leaves the peak rule's alone.
    TFlagPage solid;
    Flag(solid.page, 150);
    Ink(solid.page, kStemLeft, 150, kStemRight, 220);
    solid.Build();
    TFlagPage thin;
    for (int k = 0; k < 40; ++k)
        Ink(thin.page, kStemRight + 8 + k / 8, 150 + k, kStemRight + 10 + k / 8, 151 + k);
    Ink(thin.page, kStemLeft, 150, kStemRight, 220);
    thin.Build();
    constexpr int kFlagNet = 2; // the flag net's index in the library
    for (const auto& [answer, thinFlags] : {std::pair{202, 1}, std::pair{206, 5}, std::pair{171, 0}}) {
        SCOPED_TRACE(answer);
        sagacor::Sagacor library(nullptr, 1);
        const std::vector<float> table =
            net_test_tables::MakeConstantAnswerTable(library.GetNet(kFlagNet), answer, 0.9f);
        library.GetNet(kFlagNet).SetTable(table);
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(400u, 400u, 1u, 1u, 255));
        TShortRect flagBox;
        solid.recognizer.GetHub().SetClassifier(&library);
        EXPECT_EQ(solid.recognizer.CountFlags(solid.Stem(150, 220), true, flagBox, solid.params), 1);
        solid.recognizer.GetHub().SetClassifier(nullptr);
        thin.recognizer.GetHub().SetClassifier(&library);
        EXPECT_EQ(thin.recognizer.CountFlags(thin.Stem(150, 220), true, flagBox, thin.params), thinFlags);
        thin.recognizer.GetHub().SetClassifier(nullptr);
    }
}

TEST(FlagCount, StemDownFlagsHangFromTheBottomEnd) {
    // The eighth's flag mirrored: it rises from the stem's bottom end.
    TFlagPage p;
    Flag(p.page, 100);
    Ink(p.page, kStemLeft, 100, kStemRight, 170);
    TInkPage mirrored = p.page;
    for (int y = 0; y < p.page.height; ++y)
        for (int x = 0; x < p.page.width; ++x)
            mirrored.ink[size_t(y) * size_t(p.page.width) + size_t(x)] =
                p.page.ink[size_t(p.page.height - 1 - y) * size_t(p.page.width) + size_t(x)];
    p.page = mirrored;
    p.Build();
    TShortRect flagBox;
    EXPECT_EQ(p.recognizer.CountFlags(p.Stem(230, 300), false, flagBox, p.params), 1);
    // The flag box reaches from the flag's widest row up along the flag.
    EXPECT_GT(flagBox.bottom, 285);
    EXPECT_LT(flagBox.top, 270);
}

TEST(FlagCount, AWhiteRowInTheWedgeIsInterpolatedOver) {
    // Row 4 of the wedge is white: without the profile's clean-up the peak would not fall gently.
    TFlagPage p;
    Flag(p.page, 100, 45, 4);
    Ink(p.page, kStemLeft, 100, kStemRight, 170);
    p.Build();
    std::vector<int> profile(70);
    p.recognizer.BuildFlagProfile(p.Stem(100, 170), profile);
    EXPECT_EQ(profile[4], 1);
    TShortRect flagBox;
    EXPECT_EQ(p.recognizer.CountFlags(p.Stem(100, 170), true, flagBox, p.params), 1);
}

TEST(FlagCount, AFlagTracedNoLongerThanAFifthOfTheStaveIsRefused) {
    // H / n = 80 / 5 = 16 rows: the trace must be longer. The flag's widest row is its seventh, so a flag
    // drawn 23 rows long is traced over 16 rows below it, one drawn 24 rows long over 17.
    for (const auto& [length, accepted] : {std::pair{20, false}, std::pair{23, false}, std::pair{24, true}}) {
        SCOPED_TRACE(length);
        TFlagPage p;
        Flag(p.page, 100, length);
        Ink(p.page, kStemLeft, 100, kStemRight, 170);
        p.Build();
        std::vector<int> profile(70);
        p.recognizer.BuildFlagProfile(p.Stem(100, 170), profile);
        int peakAt = 0, stop = 0;
        ASSERT_TRUE(CPageRecognizer::NextPeak(profile, 1, peakAt, stop));
        TShortRect flagBox;
        const bool traced = p.recognizer.TraceFlag(p.Stem(100, 170), peakAt, profile[size_t(peakAt)], true,
                                                   p.params, flagBox);
        EXPECT_EQ(traced, accepted) << "box rows " << flagBox.top << ".." << flagBox.bottom;
        EXPECT_EQ(flagBox.bottom - flagBox.top, length - 6); // the widest row and the rows traced
    }
}

TEST(FlagCount, SevenFlagsGiveSixPeaksAndAtMostFiveFlags) {
    TFlagPage p(400, 500);
    for (int k = 0; k < 7; ++k)
        Flag(p.page, 60 + 26 * k);
    Ink(p.page, kStemLeft, 60, kStemRight, 300);
    p.Build();
    const TShortRect stem = p.Stem(60, 300);
    std::vector<int> profile(size_t(stem.Height()));
    p.recognizer.BuildFlagProfile(stem, profile);
    CPageRecognizer::CleanProfile(profile, 16, true);
    TShortRect flagBox;
    EXPECT_EQ(p.recognizer.CountFlagPeaks(stem, profile, true, p.params, flagBox), 6);
    EXPECT_EQ(p.recognizer.CountFlags(stem, true, flagBox, p.params), 5);
}

TEST(FlagCount, PeakSearchStepsFollowTheProfile) {
    // Two humps with a valley of 1 between them; a rise from the valley starts the second hump.
    const std::vector<int> profile = {2, 4, 6, 8, 4, 1, 1, 3, 5, 7, 9, 5, 1};
    int peakAt = 0, stop = 0;
    ASSERT_TRUE(CPageRecognizer::NextPeak(profile, 1, peakAt, stop));
    EXPECT_EQ(peakAt, 3);
    EXPECT_EQ(stop, 6);
    ASSERT_TRUE(CPageRecognizer::NextPeak(profile, stop + 1, peakAt, stop));
    EXPECT_EQ(peakAt, 10);
    EXPECT_FALSE(CPageRecognizer::NextPeak(profile, 12, peakAt, stop));
    // Falling gently towards the free end (the rows above for a stem up), or steeply.
    EXPECT_TRUE(CPageRecognizer::DeclinesGently(profile, 3, true));
    EXPECT_FALSE(CPageRecognizer::DeclinesGently(std::vector<int>{1, 1, 12, 12, 6}, 3, true));
    EXPECT_TRUE(CPageRecognizer::DeclinesGently(std::vector<int>{1, 1, 12, 12, 6}, 3, false));
}

TEST(FlagCount, AThinFlagStrokeIsFoundByItsEdges) {
    // A hairline flag two pixels thick, detached from the stem, running down beside it.
    TFlagPage p;
    for (int k = 0; k < 40; ++k)
        Ink(p.page, kStemRight + 8 + k / 8, 100 + k, kStemRight + 10 + k / 8, 101 + k);
    Ink(p.page, kStemLeft, 100, kStemRight, 170);
    p.Build();
    TShortRect flagBox;
    EXPECT_TRUE(p.recognizer.FindThinFlag(p.Stem(100, 170), true, p.params, flagBox));
    EXPECT_EQ(flagBox.left, kStemRight);
    EXPECT_EQ(flagBox.top, 100);
    EXPECT_EQ(p.recognizer.CountFlags(p.Stem(100, 170), true, flagBox, p.params), 1);
    // Too short a stem for the window: nothing.
    EXPECT_FALSE(p.recognizer.FindThinFlag(p.Stem(100, 139), true, p.params, flagBox));
}

TEST(FlagCount, FlagBandsCountHymnalFlagsBesideTheStem) {
    // Head mean 16 (the parameters' seed): the band is 16 columns wide; H / 4 = 20 rows are left out at the
    // heads' end. Two flags 12 rows thick (more than H / 8) at rows 105 and 125; a solid block as thick
    // beside another stem.
    TFlagPage p;
    Ink(p.page, kStemLeft, 100, kStemRight, 180);
    for (int top : {105, 125})
        for (int k = 0; k < 12; ++k)
            Ink(p.page, kStemRight + k / 2, top + k, kStemRight + k / 2 + 9, top + k + 1);
    Ink(p.page, 100, 100, 103, 180);
    Ink(p.page, 103, 110, 119, 122);
    p.Build();
    TShortRect band;
    EXPECT_EQ(p.recognizer.CountFlagBands(p.Stem(100, 180), true, band, p.params), 2);
    EXPECT_EQ(band.top, 105);
    EXPECT_EQ(band.bottom, 137);
    TShortRect beamStem;
    beamStem.Set(100, 100, 103, 180);
    EXPECT_EQ(p.recognizer.CountFlagBands(beamStem, true, band, p.params), 0);
    // No head width measured yet: nothing.
    CLocStaveParams unmeasured;
    unmeasured.Init(&p.stave, &p.recognizer.GetPageBitmap(), 0, 0, 7);
    EXPECT_EQ(p.recognizer.CountFlagBands(p.Stem(100, 180), true, band, unmeasured), 0);
}

TEST(FlagCount, BadBoxesAndStavesFindNothing) {
    TFlagPage p;
    Flag(p.page, 100);
    Ink(p.page, kStemLeft, 100, kStemRight, 170);
    p.Build();
    TShortRect flagBox, box;
    for (const TShortRect& stem : {p.Stem(-50, -10), p.Stem(100, 100), p.Stem(380, 460)}) {
        EXPECT_EQ(p.recognizer.CountFlags(stem, true, flagBox, p.params), 0);
        EXPECT_EQ(p.recognizer.CountFlagBands(stem, true, flagBox, p.params), 0);
    }
    box.Set(390, 100, 420, 170); // the stem at the page's right edge
    EXPECT_EQ(p.recognizer.CountFlags(box, true, flagBox, p.params), 0);
    // A stave of spacing 0 or without parameters: nothing.
    TStave flat = MeasureStave();
    flat.spacing = 0;
    CLocStaveParams zero;
    zero.Init(&flat, &p.recognizer.GetPageBitmap(), 16, 18, 7);
    EXPECT_EQ(p.recognizer.CountFlags(p.Stem(100, 170), true, flagBox, zero), 0);
    CLocStaveParams none;
    EXPECT_EQ(p.recognizer.CountFlags(p.Stem(100, 170), true, flagBox, none), 0);
}

TEST(FlagCount, RandomBoxesOfANoisePageNeverFail) {
    TFlagPage p(300, 300);
    std::mt19937 random(7);
    for (uint8_t& pixel : p.page.ink)
        pixel = random() % 3 == 0;
    p.Build();
    std::uniform_int_distribution<int> coordinate(-40, 340);
    for (int i = 0; i < 400; ++i) {
        TShortRect box, flagBox;
        const int x0 = coordinate(random), y0 = coordinate(random);
        box.Set(x0, y0, x0 + random() % 12, y0 + random() % 200);
        const int flags = p.recognizer.CountFlags(box, i % 2 == 0, flagBox, p.params);
        EXPECT_GE(flags, 0);
        EXPECT_LE(flags, 5);
        const int bands = p.recognizer.CountFlagBands(box, i % 2 == 0, flagBox, p.params);
        EXPECT_GE(bands, 0);
    }
}

// The wavy line test's two edge cases: a box less than twice as high as wide is never a wavy line, and a
// line whose left edge swings more than twice as far as its right edge is refused.
TEST(WavyLine, ShapeLimitsRefuseBoxesAndLopsidedSwings) {
    TFlagPage p(600, 600);
    for (int y = 100; y < 300; ++y) {
        const double wave = std::sin(2 * 3.14159265358979 * y / 24.0);
        // An even wavy stroke, and one whose left edge swings by 8 and right edge by 2.
        const int even = int(std::lround(5 * wave));
        Ink(p.page, 100 + even, y, 106 + even, y + 1);
        Ink(p.page, 300 + int(std::lround(8 * wave)), y, 312 + int(std::lround(2 * wave)), y + 1);
    }
    p.Build();
    TShortRect box;
    box.Set(90, 100, 116, 300);
    EXPECT_TRUE(p.recognizer.IsWavyLine(box, 0, 40));
    box.Set(90, 100, 116, 300);
    EXPECT_TRUE(p.recognizer.IsWavyBarline(box));
    // The same line in boxes wider than half their height.
    for (const auto& [width, height] : {std::pair{101, 200}, std::pair{60, 100}, std::pair{26, 51}}) {
        SCOPED_TRACE(width);
        box.Set(103 - width / 2, 100, 103 - width / 2 + width, 100 + height);
        EXPECT_FALSE(p.recognizer.IsWavyLine(box, 0, 40));
    }
    box.Set(285, 100, 325, 300);
    EXPECT_FALSE(p.recognizer.IsWavyLine(box, 0, 40));
}
