// The per-stave localisation record: the ordered stem table, candidate loading and the stave queries.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/Stave.h"

namespace {
// Five lines at 300, 320, ... 380 from x 100 to 1100.
TStave FlatStave() {
    TStave stave;
    stave.spacing = 20;
    stave.leftEnd = 100;
    stave.rightEnd = 1100;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        stave.sections[size_t(s)].lineCount = 5;
        stave.sections[size_t(s)].x = s == 0 ? 100 : 1100;
        for (int i = 0; i < 5; ++i)
            stave.sections[size_t(s)].y[size_t(i)] = 300 + 20 * i;
    }
    return stave;
}

TShortRect StemRect(int left, int width = 2) {
    return TShortRect{int16_t(left), 250, int16_t(left + width), 340};
}

std::vector<int> Lefts(CLocStave& stave) {
    std::vector<int> lefts;
    for (int i = 0; i < stave.GetStemCount(); ++i)
        lefts.push_back(stave.GetStem(i).stemBox.left);
    return lefts;
}

struct StaveFixture : ::testing::Test {
    TStave lines = FlatStave();
    TPageBitmap page;
    CLocStave stave{nullptr, 3};
    void SetUp() override {
        page.width = 2000;
        page.height = 1000;
        stave.GetParams().Init(&lines, &page, 10, 12, 7);
    }
};
} // namespace

TEST_F(StaveFixture, StemTableIndexesAndOrder) {
    for (int n : {256, -1}) {
        try {
            stave.GetStem(n);
            FAIL() << n;
        } catch (const CLocExc_BadNumStem& e) {
            EXPECT_EQ(e.GetText(), "CLocExc_BadNumStem(" + std::to_string(n) + ")");
        }
    }
    EXPECT_EQ(stave.InsertStemBox(StemRect(30)), 0);
    EXPECT_EQ(stave.InsertStemBox(StemRect(50)), 0);
    EXPECT_EQ(stave.InsertStemBox(StemRect(40)), 1);
    EXPECT_EQ(Lefts(stave), (std::vector<int>{50, 40, 30}));
    EXPECT_EQ(stave.GetStem(1).box, StemRect(40));

    // Removing moves the later stems down and leaves the freed record cleared.
    stave.GetStem(2).AppendNote(CLocNote{}, false);
    stave.RemoveStemAt(1);
    EXPECT_EQ(Lefts(stave), (std::vector<int>{50, 30}));
    EXPECT_EQ(stave.GetStem(1).noteCount, 1);
    EXPECT_EQ(stave.GetStem(2).noteCount, 0);
    EXPECT_TRUE(stave.GetStem(2).stemBox.IsEmpty());
    EXPECT_THROW(stave.RemoveStemAt(2), CLocExc_BadNumStem);
    EXPECT_THROW(stave.RemoveStemAt(-1), CLocExc_BadNumStem);
    EXPECT_EQ(stave.GetStemCount(), 2);

    CLocStem copy;
    copy.Init(nullptr, true);
    copy.stemBox = StemRect(45);
    stave.InsertStemOrdered(copy);
    EXPECT_EQ(Lefts(stave), (std::vector<int>{50, 45, 30}));
    EXPECT_EQ(copy.crossStave, 1);
    EXPECT_EQ(stave.GetStem(1).crossStave, 1);
    EXPECT_THROW(stave.InsertStemAt(4, copy), CLocExc_BadNumStem);
    stave.InsertStemAt(3, copy);
    EXPECT_EQ(stave.GetStemCount(), 4);

    stave.Reset();
    EXPECT_EQ(stave.GetStemCount(), 0);
    EXPECT_FALSE(stave.GetParams().IsSetUp());
}

TEST_F(StaveFixture, LoadCandidatesFillsTheTables) {
    CLocStave bare(nullptr, 0);
    EXPECT_THROW(bare.LoadCandidates(5, {}, {}), CLocExc_BadStaveParams);

    const std::vector<TShortRect> stems = {StemRect(200), TShortRect{}, StemRect(400)};
    const std::vector<TShortRect> candidates = {TShortRect{190, 330, 202, 345}, TShortRect{5, 5, 5, 9},
                                                TShortRect{500, 300, 512, 310}};
    stave.LoadCandidates(9, stems, candidates);
    EXPECT_EQ(stave.GetParams().GetSizeValue(), 9);
    EXPECT_EQ(Lefts(stave), (std::vector<int>{400, 200}));
    ASSERT_EQ(stave.GetCandidateTable().size(), 2u);
    EXPECT_EQ(stave.GetCandidateTable()[1], (TBox{500, 300, 12, 10}));

    // The candidate table stops at 256 boxes; the stem table takes no stem past 255.
    CLocStave full(nullptr, 1);
    full.GetParams().Init(&lines, &page, 10, 12, 7);
    std::vector<TShortRect> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(StemRect(1210 - 4 * i));
    EXPECT_THROW(full.LoadCandidates(1, many, many), CLocExc_NoEmptyStem);
    EXPECT_EQ(full.GetStemCount(), 255);
    EXPECT_EQ(full.GetCandidateTable().size(), 256u);
    EXPECT_EQ(full.InsertStemBox(StemRect(5)), 255) << "an inserted box may still take the last slot";
    EXPECT_THROW(full.InsertStemBox(StemRect(5)), CLocExc_BadNumStem);
}

TEST_F(StaveFixture, FreeCandidatesAndStemWidth) {
    // Candidate 2 x 1000; a stem box 10 wide covering 499 or 500 of its rows.
    const TShortRect candidate{100, 0, 102, 1000};
    for (const auto& [rows, kept] : {std::pair{499, true}, std::pair{500, false}}) {
        CLocStave record(nullptr, 0);
        record.GetParams().Init(&lines, &page, 10, 12, 7);
        record.LoadCandidates(1, std::vector<TShortRect>{TShortRect{96, 0, 106, int16_t(rows)}},
                              std::vector<TShortRect>{candidate});
        std::vector<TBox> free;
        record.CollectFreeCandidates(free);
        EXPECT_EQ(free.size(), kept ? 1u : 0u) << rows;
    }
    std::vector<TBox> all;
    stave.LoadCandidates(1, {}, std::vector<TShortRect>{candidate});
    stave.CollectFreeCandidates(all);
    EXPECT_EQ(all.size(), 1u) << "without stems every box stays";

    stave.MeasureStemWidth();
    EXPECT_EQ(stave.GetParams().GetStemWidth(), 0) << "nothing changes without stems";
    for (int width : {4, 2, 3, 5})
        stave.InsertStemBox(StemRect(100 * width, width));
    stave.MeasureStemWidth();
    EXPECT_EQ(stave.GetParams().GetStemWidth(), 4) << "the upper of the two middle widths";
}

TEST_F(StaveFixture, StemMiddlesTheNetAcceptsBecomeStems) {
    // Two free candidates and one under a stem box.
    const std::vector<TShortRect> stems = {TShortRect{698, 300, 704, 340}};
    const std::vector<TShortRect> candidates = {
        TShortRect{500, 300, 503, 340}, TShortRect{600, 310, 603, 331}, TShortRect{700, 300, 703, 340}};
    for (const int answer : {191, 171}) {
        SCOPED_TRACE(answer);
        CLocStave record(nullptr, 0);
        record.GetParams().Init(&lines, &page, 10, 12, 7);
        // Without a classifier library no candidate is asked about.
        record.LoadCandidates(1, stems, candidates);
        ASSERT_EQ(Lefts(record), std::vector<int>{698});
        std::vector<TBox> windows;
        record.FindStemMiddles([&](const TBox& window) {
            windows.push_back(window);
            return answer;
        });
        // Each free candidate's window is a square of three spacings around its centre.
        EXPECT_EQ(windows, (std::vector<TBox>{{471, 289, 60, 60}, {571, 290, 60, 60}}));
        EXPECT_EQ(Lefts(record), answer == 191 ? (std::vector<int>{698, 600, 500}) : std::vector<int>{698});
        if (answer == 191) {
            EXPECT_EQ(record.GetStem(1).stemBox, candidates[1]);
        }
    }
}

TEST_F(StaveFixture, FindNoteAtLooksRightOfThePoint) {
    const auto addStem = [&](int left, int position) {
        const int n = stave.InsertStemBox(StemRect(left));
        CLocNote note;
        note.Init(nullptr);
        note.position = position;
        stave.GetStem(n).AppendNote(note, true);
    };
    addStem(200, 134);
    addStem(250, 132);
    addStem(150, 132);
    CLocStem extra;
    extra.Init(nullptr, true);
    extra.stemBox = StemRect(195);
    CLocNote head;
    head.Init(nullptr);
    head.position = 130;
    extra.AppendNote(head, true);
    stave.AddExtraStem(extra);
    stave.SortStems();
    ASSERT_EQ(stave.GetStemsByX().size(), 4u);
    EXPECT_EQ(stave.GetStemsByX()[3]->stemBox.left, 150);

    // Row 341 is the middle line (position 132): the stem at 200 has no head there, the one at 250 has.
    CLocNote* found = stave.FindNoteAt(190, 341);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &stave.GetStem(0).GetNote(0));
    // The extra stem answers for its own position.
    EXPECT_EQ(stave.FindNoteAt(190, 360), &stave.GetExtraStems()[0].notes[0]);
    // More than three spacings from the point, or left of it: nothing.
    EXPECT_EQ(stave.FindNoteAt(185, 341), nullptr);
    EXPECT_EQ(stave.FindNoteAt(260, 341), nullptr);
}

TEST_F(StaveFixture, BoxesAgainstTheStaveBand) {
    struct Case {
        TBox box;
        bool touches;
        int gap;
    };
    const std::vector<Case> cases = {
        {{500, 290, 10, 10}, false, 1},  // rows 290..299 end one row above the top line
        {{500, 290, 10, 11}, true, 0},   // reaches row 300
        {{500, 385, 10, 10}, false, 5},  // below the bottom line
        {{50, 320, 40, 10}, false, 0},   // left of the stave's left end
        {{90, 320, 20, 10}, true, 0},    // reaches into the stave from the left
        {{1100, 320, 20, 10}, true, 0},  // its first column is the right end
        {{1101, 320, 20, 10}, false, 0}, // right of the stave
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stave.BoxTouchesStave(c.box), c.touches) << c.box.x << "," << c.box.y;
        EXPECT_EQ(stave.GetVerticalGapToStave(c.box), c.gap) << c.box.x << "," << c.box.y;
    }
    EXPECT_TRUE(stave.IsBoxWithinStave(TShortRect{500, 296, 510, 384}, 4));
    EXPECT_FALSE(stave.IsBoxWithinStave(TShortRect{500, 295, 510, 384}, 4));
    EXPECT_EQ(stave.GetStaveBandAt(600), (std::pair<int, int>{300, 380}));
}
