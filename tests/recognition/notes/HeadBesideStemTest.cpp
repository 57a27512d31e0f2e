#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <span>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/notes/LocNote.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/notes/HeadTestPage.h"

namespace {

// A stave of spacing 20 with lines 2 pixels thick from y 60 down, and a stem 3 pixels wide at x 100.
constexpr int kSpacing = 20;
constexpr int kTop = 60;
constexpr int kStemLeft = 100, kStemRight = 103;
constexpr int kSolidMean = 26, kOutlineMean = 27;
// The staff position codes of the middle line and of the space below it.
constexpr int kMiddleLine = 132, kSpaceBelowMiddle = 131;
// The note-head classifier's place in the library.
constexpr int kNoteheadsNet = 4;

int PositionY(int position) {
    return kTop + (136 - position) * kSpacing / 2;
}

// A head try beside the stem as the note localiser makes it: 9/8 of the solid mean wide, two pixels less than
// a spacing tall.
TShortRect Nominal(int leftOfStem, int position) {
    const int y = PositionY(position);
    const int width = kSolidMean * 9 / 8;
    TShortRect r;
    if (leftOfStem)
        r.Set(kStemLeft - width, y - 9, kStemLeft, y + 9);
    else
        r.Set(kStemRight, y - 9, kStemRight + width, y + 9);
    return r;
}

// The stave's lines across the page and the stem.
void DrawStaveAndStem(THeadTestPage& page) {
    for (int k = 0; k < 5; ++k)
        Ink(page.ink, 20, kTop + k * kSpacing, 220, kTop + k * kSpacing + 2);
    Ink(page.ink, kStemLeft, 30, kStemRight, 150);
}

void Build(THeadTestPage& page) {
    page.Build(LevelStave(20, 220, kTop, kSpacing, 10), kSolidMean, kOutlineMean);
}

// A solid head right of the stem in the space below the middle line. Engraved heads reach into the stem, so
// that the head is tall where it meets it.
void DrawSolidHead(THeadTestPage& page) {
    page.Ellipse(kStemRight + 11, PositionY(kSpaceBelowMiddle), 13.5, 9.5, 0.35);
}

// An outline head left of the stem on the middle line, crossed by it.
void DrawOutlineHead(THeadTestPage& page) {
    page.Ellipse(kStemLeft - 11, PositionY(kMiddleLine), 13.5, 9.5, 0.35, 11, 5);
}

} // namespace

TEST(HeadBesideStem, FindsASolidHeadInASpaceAndAnOutlineHeadOnALine) {
    THeadTestPage page(240, 200);
    DrawStaveAndStem(page);
    DrawSolidHead(page);
    DrawOutlineHead(page);
    Build(page);

    CLocNote note;
    note.Init(&page.hub);
    EXPECT_EQ(note.FindHeadBesideStem(0, kSpaceBelowMiddle, Nominal(0, kSpaceBelowMiddle), page.params), 1);
    EXPECT_EQ(note.found, 1);
    EXPECT_EQ(note.solid, 1);
    EXPECT_EQ(note.leftOfStem, 0);
    EXPECT_EQ(note.position, kSpaceBelowMiddle);
    EXPECT_GT(note.score, 0.85);
    EXPECT_EQ(note.headBox.left, kStemRight); // the box starts at the stem
    EXPECT_NEAR(note.headBox.Width(), 24, 2);

    // The line through the outline head is taken out of its fill, and the interior above the line is
    // found by the second scan.
    note.Init(&page.hub);
    EXPECT_EQ(note.FindHeadBesideStem(1, kMiddleLine, Nominal(1, kMiddleLine), page.params), 1);
    EXPECT_EQ(note.solid, 0);
    EXPECT_EQ(note.outlineHigh, 1);
    EXPECT_GT(note.score, 0.9);
    EXPECT_EQ(note.headBox.right, kStemLeft);
    EXPECT_NEAR(note.headBox.Width(), 24, 2);

    // Scored as if it stood in a space, with the line taken for ink and no scan above it, the same box fails.
    std::vector<int16_t> columns(64);
    int min, max, mean;
    page.hub.GetRleImage()->GetColumnProjection(note.headBox, min, max, mean, columns);
    const std::span<const int16_t> headColumns =
        std::span<const int16_t>(columns).first(size_t(note.headBox.Width()));
    CLocNote probe;
    probe.Init(&page.hub);
    probe.leftOfStem = 1;
    probe.headBox = note.headBox;
    for (const int position : {kMiddleLine, kSpaceBelowMiddle}) {
        probe.position = position;
        EXPECT_EQ(probe.ScoreOutlineHead(headColumns, page.params, nullptr), position == kMiddleLine ? 1 : 0);
    }

    // Nothing beside the stem where no head stands.
    note.Init(&page.hub);
    EXPECT_EQ(note.FindHeadBesideStem(0, 134, Nominal(0, 134), page.params), 0);
    EXPECT_EQ(note.found, 0);
}

TEST(HeadBesideStem, OutlineWithItsInteriorStartingInTheRightHalfIsNoHeadAndKeepsTheLastBoxTried) {
    THeadTestPage page(240, 200);
    DrawStaveAndStem(page);
    DrawOutlineHead(page);
    // A bar across the left half of the interior on the rows of the first interior scan: the first white
    // column there lies right of the middle.
    const int y = PositionY(kMiddleLine) + 9 - 18 / 4;
    Ink(page.ink, kStemLeft - 25, y - 2, kStemLeft - 10, y + 1);
    Build(page);

    CLocNote note;
    note.Init(&page.hub);
    const TShortRect nominal = Nominal(1, kMiddleLine);
    EXPECT_EQ(note.FindHeadBesideStem(1, kMiddleLine, nominal, page.params), 0);
    EXPECT_EQ(note.found, 0);
    EXPECT_EQ(note.outlineHigh, 1); // the first score passed, the interior test refused it

    // The box of the failed test is the nominal box cut to the last width tried (the solid width w0).
    std::vector<int16_t> projection(512);
    TShortRect reach = nominal;
    reach.left = int16_t(nominal.left - 3 * nominal.Width() / 4);
    const int count = CLocNote::SmoothedColumnProjection(*page.hub.GetRleImage(), reach, projection);
    int w0, w1, w2;
    CLocNote::EstimateHeadWidths(nominal, projection, count, page.params, 1, w0, w1, w2);
    EXPECT_EQ(note.headBox.right, nominal.right);
    EXPECT_EQ(note.headBox.Width(), w0);
    EXPECT_EQ(note.headBox.top, nominal.top);
    EXPECT_EQ(note.headBox.bottom, nominal.bottom);
}

TEST(HeadBesideStem, SolidScorerTakesAFullBlobAtOnceAndNeverANarrowBox) {
    THeadTestPage page(120, 80);
    Ink(page.ink, 20, 20, 60, 38);  // a block beside a stem: filled all through
    Ink(page.ink, 60, 10, 63, 60);  // the stem
    Ink(page.ink, 80, 20, 110, 38); // a block with a white hole of 4 %
    Ink(page.ink, 70, 20, 73, 38);  // a stroke 3 pixels wide
    page.ink.ink[size_t(28) * 120 + 90] = 0;
    for (int x = 88; x < 93; ++x)
        for (int y = 26; y < 30; ++y)
            page.ink.ink[size_t(y) * 120 + size_t(x)] = 0;
    page.Build(LevelStave(0, 119, 10, 10, 5), 26, 27);
    std::vector<int16_t> columns(128);
    int min, max, mean;
    struct Case {
        TShortRect box;
        int found;
        bool perfect;
    };
    for (const Case& c : {Case{Rect(34, 20, 60, 38), 1, true}, Case{Rect(80, 20, 110, 38), 0, false},
                          Case{Rect(70, 20, 73, 38), 0, false}}) {
        SCOPED_TRACE(c.box.left);
        page.hub.GetRleImage()->GetColumnProjection(c.box, min, max, mean, columns);
        CLocNote note;
        note.Init(&page.hub);
        note.leftOfStem = 1;
        note.headBox = c.box;
        double score = 0;
        EXPECT_EQ(note.ScoreSolidHead(std::span<const int16_t>(columns).first(size_t(c.box.Width())), score,
                                      page.params),
                  c.found);
        if (c.perfect) {
            EXPECT_EQ(score, 1.0);
        }
    }
}

TEST(HeadBesideStem, TheNetConfirmsOrRefusesAnOutlineHead) {
    struct Case {
        int classId; // 0: no classifier
        int found, solid;
    };
    for (const Case c : {Case{0, 1, 0}, Case{169, 1, 0}, Case{170, 1, 1}, Case{171, 0, 0}}) {
        SCOPED_TRACE(c.classId);
        THeadTestPage page(240, 200);
        DrawStaveAndStem(page);
        DrawOutlineHead(page);
        Build(page);
        sagacor::Sagacor library(nullptr, 1);
        std::vector<float> table;
        if (c.classId != 0) {
            sagacor::ClassListNet& net = library.GetNet(kNoteheadsNet);
            table = net_test_tables::MakeConstantAnswerTable(net, c.classId, 0.5f);
            net.SetTable(table);
            library.LoadNets();
            library.SetImage(std::make_shared<sagacor::Image>(240u, 200u, 1, 1, 255));
            page.hub.SetClassifier(&library);
        }
        CLocNote note;
        note.Init(&page.hub);
        note.checkWithNet = 1;
        EXPECT_EQ(note.FindHeadBesideStem(1, kMiddleLine, Nominal(1, kMiddleLine), page.params), c.found);
        EXPECT_EQ(note.solid, c.solid);
        page.hub.SetClassifier(nullptr);
    }
}

TEST(HeadBesideStem, WidthFromTheStemStopsAtTheNotchBetweenTwoHeads) {
    // Two heads of 10 columns side by side from the stem, a notch between them too shallow to stop the walk
    // at the level.
    std::vector<int16_t> two = {12, 14, 16, 16, 16, 16, 16, 16, 14, 12,
                                10, 12, 14, 16, 16, 16, 16, 16, 14, 12};
    EXPECT_EQ(CLocNote::EstimateWidthFromStem(two, int(two.size()), 10, 16, 0), 11);
    // The same seen from a stem on the right.
    std::vector<int16_t> mirrored(two.rbegin(), two.rend());
    EXPECT_EQ(CLocNote::EstimateWidthFromStem(mirrored, int(mirrored.size()), 10, 16, 1), 11);
    // One head: the ink's width.
    std::vector<int16_t> one = {12, 14, 16, 16, 16, 16, 16, 16, 14, 12, 0, 0, 0, 0};
    EXPECT_EQ(CLocNote::EstimateWidthFromStem(one, int(one.size()), 10, 16, 0), 10);
    EXPECT_EQ(CLocNote::EstimateWidthFromStem(one, 0, 10, 16, 0), 0);
    EXPECT_EQ(CLocNote::EstimateOutlineWidth(one, 0, 10, 0), 0);
}

TEST(HeadBesideStem, RandomBoxesOfANoisePageNeverBreakTheTest) {
    THeadTestPage page(160, 120);
    page.BuildNoise(35, 7);
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const TShortRect box = page.RandomRect(random);
        CLocNote note;
        note.Init(&page.hub);
        note.checkWithNet = 1;
        const int found = note.FindHeadBesideStem(i % 2, 120 + i % 20, box, page.params);
        ASSERT_TRUE(found == 0 || found == 1);
    }
    // Without a hub nothing is found.
    CLocNote lone;
    lone.Init(nullptr);
    EXPECT_EQ(lone.FindHeadBesideStem(0, 131, Rect(10, 10, 30, 28), page.params), 0);
}
