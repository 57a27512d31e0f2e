// The heads of a stem: the line rows beside it, the head tries along it, the filter over its heads, the
// wrong-end test and the stave's typical solid head.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/notes/LocHeadRows.h"
#include "recognition/notes/LocStem.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

TShortRect R(int left, int top, int right, int bottom) {
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    return rect;
}

// A head in the next slot of stem, counted on its side.
void AddHead(CLocStem& stem, int position, bool left, bool solid, double score, TShortRect box) {
    CLocNote& note = stem.notes[size_t(stem.noteCount++)];
    note.Clear();
    note.found = 1;
    note.position = position;
    note.leftOfStem = left ? 1 : 0;
    note.solid = solid ? 1 : 0;
    note.score = score;
    note.headBox = box;
    (left ? stem.leftHeads : stem.rightHeads) += 1;
}

} // namespace

TEST(StemHeads, LineRowsFindStaveAndLedgerLines) {
    TDrawnStavePage page(400, 400);
    // Two ledger lines above the stave (rows 80 and 60) and one below (row 200), 24 columns from x 200.
    for (int y : {60, 80, 200})
        page.Fill(196, y, 220, y + 2);
    page.Build();
    const TStaveLines& lines = page.stave.FirstSection();
    const CRleImage& image = page.recognizer.GetRleImage();
    struct Case {
        TShortRect box;
        int counted;
        int rows;
        int topPosition;
    };
    for (const Case& c : {
             Case{R(200, 50, 216, 210), 8, 8, 140}, // every line of the column, top line code 140
             Case{R(200, 95, 216, 185), 5, 5, 136}, // the stave alone
             Case{R(200, 95, 203, 185), 0, 0, -1},  // three columns: too narrow
             Case{R(200, 95, 216, 98), 0, 0, -1},   // three rows: too low
             Case{R(300, 250, 316, 300), 0, 0, -1}, // below the stave, no ledger line: nothing
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.box.left << "," << c.box.top << "," << c.box.right << "," << c.box.bottom);
        TLocLineRows rows;
        const int counted = FindLineRows(c.box, lines, rows, TShortRect{}, page.Params(), image);
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(rows.count, c.rows);
        EXPECT_EQ(rows.topPosition, c.topPosition);
        for (int i = 1; i < rows.count; ++i)
            EXPECT_LT(rows.y[size_t(i - 1)], rows.y[size_t(i)]);
    }
    // Lines inside the beam rows are stored but not counted.
    TLocLineRows rows;
    EXPECT_EQ(FindLineRows(R(200, 95, 216, 185), lines, rows, R(200, 95, 216, 130), page.Params(), image), 3);
    EXPECT_EQ(rows.count, 5);
    EXPECT_EQ(rows.rowBox.top, 140);
}

TEST(StemHeads, LineRowsEndAtAMissingLedgerLine) {
    TDrawnStavePage page(400, 400);
    // A beam two spacings above the stave (rows 57 to 63) and one three spacings below it (rows 237 to 243)
    // with no ledger line between either and the stave: each would shift every position read from the rows.
    page.Fill(196, 57, 220, 63);
    page.Fill(196, 237, 220, 243);
    page.Build();
    TLocLineRows rows;
    const int counted = FindLineRows(R(200, 50, 216, 250), page.stave.FirstSection(), rows, TShortRect{},
                                     page.Params(), page.recognizer.GetRleImage());
    EXPECT_EQ(counted, 5);
    EXPECT_EQ(rows.count, 5);
    EXPECT_EQ(rows.topPosition, 136);
    EXPECT_EQ(rows.y[0], 100);
}

TEST(StemHeads, LineRowsStopAtThirtyTwo) {
    // Forty ledger lines below the stave, one spacing apart.
    TDrawnStavePage page(300, 1100, 40);
    for (int k = 1; k <= 40; ++k)
        page.Fill(100, 120 + 20 * k, 130, 122 + 20 * k);
    page.Build();
    TLocLineRows rows;
    const int counted = FindLineRows(R(104, 30, 124, 1000), page.stave.FirstSection(), rows, TShortRect{},
                                     page.Params(), page.recognizer.GetRleImage());
    EXPECT_GT(counted, 32);
    EXPECT_EQ(rows.count, TLocLineRows::kCapacity);
    EXPECT_EQ(rows.topPosition, 136);
}

TEST(StemHeads, HeadTriesWalkTheStaffPositionsOnBothSides) {
    TDrawnStavePage page(400, 400);
    page.Fill(200, 90, 202, 190); // the stem across the stave
    page.Build();
    CLocStem& stem = page.Stave().GetStem(page.Stave().InsertStemBox(R(200, 90, 202, 190)));
    const int count = stem.FindHeadTries(page.Params());
    ASSERT_GT(count, 0);
    EXPECT_EQ(stem.rowCount, 5);
    // Each side walks downward one position a try: lines and spaces alternate.
    for (int i = 1; i < count; ++i) {
        const TLocHeadTry& previous = stem.headTries.entries[size_t(i - 1)];
        const TLocHeadTry& entry = stem.headTries.entries[size_t(i)];
        if (entry.side == previous.side) {
            EXPECT_EQ(entry.position, previous.position - 1);
            EXPECT_GT(entry.box.top, previous.box.top);
        }
        EXPECT_EQ(entry.side == 0 ? entry.box.right : entry.box.left, entry.side == 0 ? 200 : 202);
    }
    EXPECT_EQ(stem.headTries.entries[0].side, 0);
    EXPECT_EQ(stem.headTries.entries[size_t(count - 1)].side, 1);

    // Localise reuses the tries already made.
    const TLocHeadTryList before = stem.headTries;
    stem.headTries.entries[0].position = 99;
    EXPECT_EQ(stem.Localise(page.Params()), 0); // the head test finds nothing on a bare stem
    EXPECT_EQ(stem.headTries.count, before.count);
    EXPECT_EQ(stem.headTries.entries[0].position, 99);
}

TEST(StemHeads, NoRowsGiveNoTriesAndNoHeads) {
    TDrawnStavePage page(400, 500);
    page.Fill(200, 300, 202, 400); // a stem far below the stave
    page.Build();
    CLocStem& stem = page.Stave().GetStem(page.Stave().InsertStemBox(R(200, 300, 202, 400)));
    EXPECT_EQ(stem.FindHeadTries(page.Params()), 0);
    EXPECT_EQ(stem.Localise(page.Params()), 0);
    EXPECT_EQ(stem.noteCount, 0);
    EXPECT_EQ(stem.accepted, 0);
}

TEST(StemHeads, TheFiftySeventhTryEndsTheSearch) {
    // A stem through a stave and forty ledger lines below it: more positions than the 56 tries.
    TDrawnStavePage page(300, 1100, 40);
    for (int k = 1; k <= 40; ++k)
        page.Fill(80, 120 + 20 * k, 140, 122 + 20 * k);
    page.Fill(110, 30, 112, 960);
    page.Build();
    CLocStem& stem = page.Stave().GetStem(page.Stave().InsertStemBox(R(110, 30, 112, 960)));
    EXPECT_EQ(stem.FindHeadTries(page.Params()), TLocHeadTryList::kCapacity);
    EXPECT_EQ(stem.Localise(page.Params()), 0);
}

TEST(StemHeads, EmptyStemBoxIsABadRect) {
    TDrawnStavePage page(200, 300);
    page.Build();
    CLocStem stem;
    stem.Init(&page.hub, true);
    EXPECT_THROW(stem.Localise(page.Params()), CLocExc_BadRect);
}

TEST(StemHeads, HeadsAtTheWrongEnd) {
    CLocStem stem;
    stem.Init(nullptr, true);
    stem.stemBox = R(100, 100, 102, 170);
    stem.headsBox = R(88, 95, 100, 107); // the only head at the stem's top
    stem.down = 0;
    EXPECT_TRUE(stem.HeadsAtWrongEnd());
    stem.down = 1;
    EXPECT_FALSE(stem.HeadsAtWrongEnd());
    stem.headsBox = R(88, 163, 100, 175); // at the bottom
    EXPECT_TRUE(stem.HeadsAtWrongEnd());
    stem.down = 0;
    EXPECT_FALSE(stem.HeadsAtWrongEnd());
}

TEST(StemHeads, FilterDropsASolidHeadAmongOutlineHeads) {
    TDrawnStavePage page(200, 300);
    page.Build();
    CLocStem stem;
    stem.Init(&page.hub, true);
    stem.stemBox = R(100, 40, 102, 150);
    AddHead(stem, 131, true, false, 0.9, R(84, 100, 100, 110));
    AddHead(stem, 130, true, true, 0.9, R(84, 110, 100, 120));
    AddHead(stem, 129, true, false, 0.9, R(84, 120, 100, 130));
    stem.FilterHeads(page.Params());
    ASSERT_EQ(stem.noteCount, 2);
    EXPECT_EQ(stem.notes[0].position, 131);
    EXPECT_EQ(stem.notes[1].position, 129);
    EXPECT_EQ(stem.solid, 0);
}

TEST(StemHeads, FilterKeepsTheBetterOfTwoHeadsAtOnePositionOnAShortStem) {
    TDrawnStavePage page(200, 300);
    page.Build();
    // The stave is 80 high: a stem under 140 rows is short.
    for (const bool longStem : {false, true}) {
        SCOPED_TRACE(longStem ? "long stem" : "short stem");
        CLocStem stem;
        stem.Init(&page.hub, true);
        stem.stemBox = R(100, longStem ? 0 : 70, 102, 200);
        AddHead(stem, 130, true, true, 0.7, R(84, 120, 100, 132));
        AddHead(stem, 130, false, true, 0.8, R(102, 120, 118, 132));
        AddHead(stem, 134, false, true, 0.6, R(102, 80, 118, 92));
        stem.FilterHeads(page.Params());
        EXPECT_EQ(stem.noteCount, longStem ? 3 : 2);
        EXPECT_EQ(stem.rightHeads, 2);
        EXPECT_EQ(stem.leftHeads, longStem ? 1 : 0);
    }
}

TEST(StemHeads, TypicalSolidHeadOfTheStave) {
    TDrawnStavePage page(400, 300);
    page.Build();
    CLocStave& stave = page.Stave();
    // No head at all, then only outline heads: the reference box is empty.
    EXPECT_TRUE(FindTypicalSolidHead(page.Params(), &page.hub) == TShortRect{});
    CLocStem& first = stave.GetStem(stave.InsertStemBox(R(300, 60, 302, 130)));
    AddHead(first, 130, true, false, 0.9, R(284, 120, 300, 132));
    EXPECT_TRUE(FindTypicalSolidHead(page.Params(), &page.hub) == TShortRect{});
    // Extents 18 (left head 282..300 of a stem ending at 302), 20 and 16: the mean 18 picks the first.
    AddHead(first, 134, true, true, 0.9, R(284, 80, 300, 92));
    CLocStem& second = stave.GetStem(stave.InsertStemBox(R(200, 60, 202, 130)));
    AddHead(second, 130, false, true, 0.9, R(202, 120, 220, 132));
    CLocStem& third = stave.GetStem(stave.InsertStemBox(R(100, 60, 102, 130)));
    AddHead(third, 130, false, true, 0.9, R(102, 120, 116, 132));
    const TShortRect box = FindTypicalSolidHead(page.Params(), &page.hub);
    EXPECT_EQ(box.left, 284);
    EXPECT_EQ(box.Width(), 18);
    EXPECT_EQ(box.top, 80);
    EXPECT_EQ(box.bottom, 92);
}

TEST(StemHeads, TryPositionsAndExtraHeadsKeepTheirCaps) {
    CLocStem stem;
    stem.Init(nullptr, true);
    for (int i = 0; i < TLocHeadTryList::kCapacity; ++i) {
        TLocHeadTry entry;
        entry.box = R(0, 10 * i, 10, 10 * i + 8);
        entry.side = i % 2;
        entry.position = 160 - i / 2;
        stem.headTries.Add(entry);
    }
    std::array<int, 100> positions{};
    std::array<int, 100> ys{};
    ASSERT_EQ(stem.CollectTryPositions(positions, ys), 28);
    EXPECT_EQ(positions[1], 159);
    EXPECT_EQ(ys[1], 24);
    std::array<int, 10> few{};
    EXPECT_EQ(stem.CollectTryPositions(few, ys), 10);

    std::vector<CLocNote> candidates(60);
    for (size_t i = 0; i < candidates.size(); ++i) {
        candidates[i].headBox = R(0, int(i), 10, int(i) + 8);
        candidates[i].leftOfStem = i == 0 ? 1 : 0;
        candidates[i].position = 130;
    }
    stem.CollectExtraHeads(candidates);
    EXPECT_EQ(stem.extraHeads.count, TLocHeadTryList::kCapacity);
    EXPECT_EQ(stem.extraHeads.entries[0].side, 0);
    EXPECT_EQ(stem.extraHeads.entries[1].side, 1);
}

TEST(StemHeads, ExtraHeadsOnFoundHeadsGo) {
    CLocStem stem;
    stem.Init(nullptr, true);
    AddHead(stem, 130, true, true, 0.9, R(0, 0, 10, 10));
    TLocHeadTry entry;
    entry.box = R(0, 4, 10, 14); // 600 per mille of the smaller box: goes
    stem.extraHeads.Add(entry);
    entry.box = R(0, 5, 10, 15); // 500 per mille: stays
    stem.extraHeads.Add(entry);
    stem.RemoveExtraHeadsOnHeads();
    ASSERT_EQ(stem.extraHeads.count, 1);
    EXPECT_EQ(stem.extraHeads.entries[0].box.top, 5);
}

TEST(StemHeads, HeadWidthsAreLearnedFromTallStemsOutsideTheBeamPass) {
    TDrawnStavePage page(200, 300);
    page.Build();
    // The stave is 80 high: stems of 60 rows or more teach their head widths. Means start at 16 and 18.
    struct Case {
        int stemHeight;
        int beamPass;
        int solidMean;
        int outlineMean;
    };
    for (const Case& c : {Case{60, 0, 18, 19}, Case{59, 0, 16, 18}, Case{60, 1, 16, 18}}) {
        SCOPED_TRACE(testing::Message() << c.stemHeight << " rows, beam pass " << c.beamPass);
        page.Build();
        CLocStem stem;
        stem.Init(&page.hub, true);
        stem.stemBox = R(100, 40, 102, 40 + c.stemHeight);
        stem.beamPass = uint8_t(c.beamPass);
        AddHead(stem, 130, true, true, 0.9, R(80, 80, 100, 92));   // solid, 20 wide
        AddHead(stem, 128, true, false, 0.9, R(80, 92, 100, 104)); // outline, 20 wide
        stem.LearnHeadWidths(page.Params());
        EXPECT_EQ(page.Params().GetFirstHeadMean(), c.solidMean);
        EXPECT_EQ(page.Params().GetSecondHeadMean(), c.outlineMean);
    }
}
