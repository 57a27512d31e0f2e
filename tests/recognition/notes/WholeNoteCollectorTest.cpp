// Whole-note chords: grouping heads into stemless records, the ledger-line probe, duplicate heads, and
// filing the finished records into the stave's stem table.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/LocWholeNoteCollector.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

constexpr int kTop = 200;      // row of the stave's top line (spacing 20, bottom line at 280)
constexpr int kHeadWidth = 24; // a whole-note head
constexpr int kDotNet = 1;     // the library's dot network and its "dot" class
constexpr int kDotClass = 15;

// The row of staff position p on the drawn stave.
int Row(int p) {
    return kTop + 80 - (p - 128) * 10;
}

// A whole-note head box at staff position p with its left edge at x.
TPixelRect Head(int x, int p) {
    return TPixelRect{x, Row(p) - 9, x + kHeadWidth, Row(p) + 9};
}

TWholeHead At(int x, int p) {
    return TWholeHead{Head(x, p), p};
}

TShortRect Short(const TPixelRect& r) {
    TShortRect out;
    out.Set(r.left, r.top, r.right, r.bottom);
    return out;
}

// A drawn page of 900 x 500 with the stave as stave 0; nets are loaded on request.
struct TWholePage : TDrawnStavePage {
    TWholePage() : TDrawnStavePage(900, 500, kTop) {}
    ~TWholePage() { hub.SetClassifier(nullptr); }

    // A ledger line two rows thick, wider than a head, at staff position p (an even code off the stave).
    void Ledger(int x, int p) { Fill(x - 6, Row(p), x + kHeadWidth + 6, Row(p) + 2); }
    // A round dot of radius r centred on (cx, cy).
    void Dot(int cx, int cy, int r) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    Fill(x, y, x + 1, y + 1);
    }
    // The dot network answering "dot" for every window.
    void LoadDotNet() {
        library = std::make_unique<sagacor::Sagacor>(nullptr, 1);
        ASSERT_EQ(library->GetNet(kDotNet).GetName(), "dotNet");
        table = net_test_tables::MakeConstantAnswerTable(library->GetNet(kDotNet), kDotClass, 0.9f);
        library->GetNet(kDotNet).SetTable(table);
        library->LoadNets();
        library->SetImage(std::make_shared<sagacor::Image>(900u, 500u, 1u, 1u, 255));
        hub.SetClassifier(library.get());
    }

    std::unique_ptr<sagacor::Sagacor> library;
    std::vector<float> table;
};

// A stemless record (not bound to a hub) with the given heads.
CLocStem Record(std::initializer_list<TWholeHead> heads) {
    CLocStem record;
    record.Init(nullptr, true);
    for (const TWholeHead& head : heads)
        record.AddNoteBox(head.position, Short(head.box));
    return record;
}

// Black pixels of the run-length page in row y from x0 to x1 (exclusive).
int BlackInRow(const CRleImage& image, int y, int x0, int x1) {
    int black = 0;
    for (int x = x0; x < x1;) {
        int start = x, end = x1;
        const bool white = image.GetRowRun(start, end, y) != 0;
        end = std::min(end, x1);
        if (!white)
            black += end - x;
        x = std::max(end, x + 1);
    }
    return black;
}

std::vector<int> Positions(const CLocStem& record) {
    std::vector<int> out;
    for (int i = 0; i < record.noteCount; ++i)
        out.push_back(record.notes[size_t(i)].position);
    return out;
}

} // namespace

TEST(WholeNoteCollector, LedgerLineProbeCountsTheLinesBetweenHeadAndStave) {
    TWholePage page;
    // Above at x 100: three ledger lines; below at x 300: two; at x 500 none.
    for (int p : {138, 140, 142})
        page.Ledger(100, p);
    for (int p : {126, 124})
        page.Ledger(300, p);
    page.Build();
    struct TCase {
        const char* name;
        int x, position, stave, expected;
    } cases[] = {
        {"on the stave", 100, 134, 0, 0},
        {"on the bottom line", 300, 128, 0, 0},
        {"on the first ledger line above", 100, 138, 0, 1},
        {"in the space above the second", 100, 141, 0, 2},
        {"on the third ledger line above", 100, 142, 0, 3},
        {"on the second ledger line below", 300, 124, 0, 2},
        {"below the second ledger line", 300, 123, 0, 2},
        {"above the stave without ledger lines", 500, 140, 0, 0},
        {"a stave the hub does not hold", 100, 142, 5, 0},
        {"a stave number beyond the slots", 100, 142, 99, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            CLocWholeNoteCollector::CountLedgerLines(page.hub, c.position, Head(c.x, c.position), c.stave),
            c.expected);
    }
    // Head boxes far outside the page and empty ones find nothing and do not fault.
    EXPECT_EQ(
        CLocWholeNoteCollector::CountLedgerLines(page.hub, 150, TPixelRect{-90000, -90000, 90000, -10}, 0),
        0);
    EXPECT_EQ(CLocWholeNoteCollector::CountLedgerLines(page.hub, 150, TPixelRect{}, 0), 0);
}

TEST(WholeNoteCollector, HeadsJoinTheFirstRecordWithinTwoHeadWidths) {
    TWholePage page;
    for (int p : {138, 140})
        page.Ledger(400, p);
    page.Build();
    CLocWholeNoteCollector collector(0, page.hub);
    ASSERT_EQ(collector.GetStaveCount(), 1);

    // A new record takes its heads in input order; its ledger count is that of the highest head.
    const TWholeHead chord[] = {At(400, 131), At(400, 140)};
    ASSERT_TRUE(collector.AddHeads(0, chord));
    ASSERT_EQ(collector.GetRecords(0).size(), 1u);
    const CLocStem& record = *collector.GetRecords(0)[0];
    EXPECT_EQ(record.stemless, 1);
    EXPECT_EQ(Positions(record), (std::vector<int>{131, 140}));
    EXPECT_EQ(record.rowCount, 2);
    EXPECT_EQ(record.rowBox, Short(Head(400, 140)));
    EXPECT_EQ(record.box, Short(TPixelRect{400, Head(400, 140).top, 424, Head(400, 131).bottom}));

    // A head whose centre lies two head widths from the record's starts a record of its own.
    const TWholeHead away[] = {At(400 + 2 * kHeadWidth, 131)};
    ASSERT_TRUE(collector.AddHeads(0, away));
    ASSERT_EQ(collector.GetRecords(0).size(), 2u);
    EXPECT_EQ(collector.GetRecords(0)[1]->noteCount, 1);
    // A head far below, just within two head widths of both records' centres, joins the first one; a
    // position the record holds already is not added again.
    const TWholeHead farBelow[] = {At(400 + 2 * kHeadWidth - 1, 116), At(400, 131)};
    ASSERT_TRUE(collector.AddHeads(0, farBelow));
    EXPECT_EQ(Positions(record), (std::vector<int>{131, 140, 116}));
    EXPECT_EQ(record.rowCount, 2); // nothing drawn below: the larger count stays
    EXPECT_EQ(collector.GetRecords(0)[1]->noteCount, 1);

    // Nothing to add, a stave without a list, or a collector of a page without staves: false.
    EXPECT_FALSE(collector.AddHeads(0, {}));
    EXPECT_FALSE(collector.AddHeads(1, away));
    EXPECT_FALSE(collector.AddHeads(-1, away));
    TWholePage withoutStaves; // not built: its hub holds no stave
    CLocWholeNoteCollector none(0, withoutStaves.hub);
    EXPECT_FALSE(none.AddHeads(0, away));
    EXPECT_FALSE(none.FileChords());
}

TEST(WholeNoteCollector, ARecordHoldsAtMostFifteenHeads) {
    TWholePage page;
    page.Build();
    CLocWholeNoteCollector collector(0, page.hub);
    std::vector<TWholeHead> many;
    for (int p = 120; p < 137; ++p) // 17 positions
        many.push_back(TWholeHead{TPixelRect{300, 100, 324, 118}, p});
    // A new record refuses the 16th and 17th head ...
    ASSERT_TRUE(collector.AddHeads(0, many));
    ASSERT_EQ(collector.GetRecords(0).size(), 1u);
    EXPECT_EQ(collector.GetRecords(0)[0]->noteCount, CLocStem::kMaxNotes);
    // ... and so does a full record that heads join.
    const TWholeHead more[] = {{TPixelRect{300, 100, 324, 118}, 150}};
    ASSERT_TRUE(collector.AddHeads(0, more));
    EXPECT_EQ(collector.GetRecords(0)[0]->noteCount, CLocStem::kMaxNotes);
    EXPECT_FALSE(collector.GetRecords(0)[0]->HasNoteAtPosition(150));
}

TEST(WholeNoteCollector, DuplicateHeadsKeepTheOneInASpace) {
    struct TCase {
        const char* name;
        TWholeHead a, b;
        std::vector<int> kept;
    } cases[] = {
        {"the same head on a line, then in the space", At(300, 130), At(300, 131), {131}},
        {"the same head in the space, then on a line", At(300, 131), At(302, 130), {131}},
        {"lefts just under a quarter head apart", At(300, 133), At(305, 132), {133}},
        {"lefts a quarter head apart: a second side by side", At(300, 133), At(306, 132), {133, 132}},
        {"a second drawn side by side", At(300, 130), At(322, 131), {130, 131}},
        {"a third apart at one x", At(300, 130), At(300, 132), {132, 130}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLocStem record = Record({c.a, c.b});
        CLocWholeNoteCollector::RemoveDuplicateHeads(record);
        std::vector<int> kept = Positions(record);
        EXPECT_EQ(kept.size(), c.kept.size());
        for (int p : c.kept)
            EXPECT_TRUE(record.HasNoteAtPosition(p)) << p;
    }
    // A chord of three heads where the middle one was found twice keeps the outer heads and the space.
    CLocStem record = Record({At(300, 128), At(300, 131), At(301, 132), At(300, 136)});
    CLocWholeNoteCollector::RemoveDuplicateHeads(record);
    EXPECT_EQ(record.noteCount, 3);
    EXPECT_FALSE(record.HasNoteAtPosition(132));
}

TEST(WholeNoteCollector, FiledRecordsGoIntoTheStemTableInLeftOrderAndBeamsFollow) {
    TWholePage page;
    page.Build();
    CLocStave& stave = page.Stave();
    // Two stems already in the table (right to left: x 600, then 200) under one beam group.
    stave.InsertStemBox(Short(TPixelRect{600, 150, 602, 260}));
    stave.InsertStemBox(Short(TPixelRect{200, 150, 202, 260}));
    ASSERT_EQ(stave.GetStem(0).stemBox.left, 600);
    CLocBeamPage group;
    group.Reset();
    group.AddStem(0, 0, 0);
    group.AddStem(0, 1, 0);
    page.hub.GetBeamManager().AddGroup(group);
    // A time signature whose right edge touches the second chord.
    page.hub.GetTimeSignManager().AddItem(0, TPixelRect{60, Row(136), 100, Row(128)}, 4);

    CLocWholeNoteCollector collector(0, page.hub);
    const TWholeHead chord[] = {At(400, 129), At(400, 133)};
    const TWholeHead digit[] = {At(100, 131)};
    ASSERT_TRUE(collector.AddHeads(0, chord));
    ASSERT_TRUE(collector.AddHeads(0, digit));
    ASSERT_TRUE(collector.FileChords());

    // Only the chord was filed, between the two stems; the references to the stem behind it moved up.
    ASSERT_EQ(stave.GetStemCount(), 3);
    const CLocStem& filed = stave.GetStem(1);
    EXPECT_EQ(filed.stemless, 1);
    EXPECT_EQ(filed.stemBox.left, 400);
    EXPECT_EQ(Positions(filed), (std::vector<int>{129, 133}));
    EXPECT_EQ(stave.GetStem(2).stemBox.left, 200);
    const CLocBeamPage& shifted = page.hub.GetBeamManager().GetGroup(0);
    EXPECT_EQ(shifted.stems[0].stem, 0);
    EXPECT_EQ(shifted.stems[1].stem, 2);
    // The records stay the collector's.
    EXPECT_EQ(collector.GetRecords(0).size(), 2u);
}

TEST(WholeNoteCollector, AtMostThreeDotsAreLookedFor) {
    // A whole note in a space with four dots behind it, each 8 pixels across and 12 apart (the search runs
    // from 0.3 to 1.2 spacings behind the chord, each next search from the last dot's right edge).
    struct TCase {
        const char* name;
        bool net;
        int dots;
    } cases[] = {
        {"without the dot net nothing is confirmed", false, 0},
        {"with it three of the four dots are counted", true, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWholePage page;
        const TPixelRect head = Head(300, 131);
        page.Fill(head.left, head.top, head.right, head.top + 3);
        page.Fill(head.left, head.bottom - 3, head.right, head.bottom);
        page.Fill(head.left, head.top, head.left + 4, head.bottom);
        page.Fill(head.right - 4, head.top, head.right, head.bottom);
        for (int k = 0; k < 4; ++k)
            page.Dot(head.right + 12 + 12 * k, Row(131), 4);
        page.Build();
        if (c.net)
            page.LoadDotNet();
        CLocWholeNoteCollector collector(0, page.hub);
        const TWholeHead heads[] = {{head, 131}};
        ASSERT_TRUE(collector.AddHeads(0, heads));
        ASSERT_TRUE(collector.FileChords());
        ASSERT_EQ(page.Stave().GetStemCount(), 1);
        const CLocStem& filed = page.Stave().GetStem(0);
        EXPECT_EQ(filed.dots, c.dots);
        if (c.dots == 3) {
            // The third dot ends the chord's box; the fourth lies beyond it.
            EXPECT_GE(filed.dotsRight, head.right + 36 + 3);
            EXPECT_LT(filed.dotsRight, head.right + 48 - 3);
            EXPECT_EQ(filed.box.right, filed.dotsRight);
        }
    }
}

TEST(WholeNoteCollector, FilingErasesTheChordsFromThePageButKeepsTheStaveLines) {
    // A filled block stands for a whole note in the space at 133 (rows 221 to 238, lines at 220 and 240).
    TWholePage page;
    const TPixelRect head = Head(300, 133);
    page.Fill(head.left, head.top, head.right, head.bottom);
    page.Build();
    TStaveTable table;
    table.staveCount = 1;
    table.staves[0] = page.stave;
    page.hub.GetUsedArea().Init(page.page.get(), table, 3);
    page.hub.GetUsedArea().SetMode(1);
    const CRleImage& image = *page.hub.GetRleImage();
    ASSERT_EQ(BlackInRow(image, Row(133), head.left, head.right), kHeadWidth);

    CLocWholeNoteCollector collector(0, page.hub);
    const TWholeHead heads[] = {{head, 133}};
    ASSERT_TRUE(collector.AddHeads(0, heads));
    ASSERT_TRUE(collector.FileChords());
    ASSERT_EQ(page.Stave().GetStemCount(), 1);
    // The run-length page no longer shows the head; the stave lines across it are drawn back.
    EXPECT_EQ(BlackInRow(image, Row(133), head.left - 10, head.right + 10), 0);
    EXPECT_EQ(BlackInRow(image, Row(134), head.left - 10, head.right + 10), kHeadWidth + 20);
    EXPECT_EQ(BlackInRow(image, Row(132), head.left - 10, head.right + 10), kHeadWidth + 20);
}

TEST(WholeNoteCollector, HeadsThatCannotBeNotesAreNotFiled) {
    // Ledger lines only under the head at x 300 (two lines, for position 124).
    TWholePage page;
    for (int p : {126, 124})
        page.Ledger(300, p);
    page.Build();
    // The stave's content starts at x 150 (clef, key and time left of it); a multi-measure rest's bar lies
    // between x 600 and 720 on the middle lines, with its count above the stave.
    const int32_t contentStart[] = {150};
    page.hub.RemoveStaveStartStems(contentStart);
    page.hub.GetMultiMeasureRestsManager().AddItem(0, TPixelRect{600, Row(134), 720, Row(130)}, 8);

    CLocWholeNoteCollector collector(0, page.hub);
    struct TCase {
        const char* name;
        int x, position;
        bool filed;
    } cases[] = {
        {"below the stave on its ledger lines", 300, 124, true},
        {"in the space just above the stave", 450, 137, true},
        {"below the stave without a ledger line", 800, 125, false},
        {"above the stave without a ledger line", 520, 139, false},
        {"in the stave start", 100, 131, false},
        {"over the multi-measure rest's count", 640, 137, false},
    };
    for (const TCase& c : cases) {
        const TWholeHead head[] = {At(c.x, c.position)};
        ASSERT_TRUE(collector.AddHeads(0, head));
    }
    ASSERT_TRUE(collector.FileChords());
    std::vector<int> filed;
    for (int m = 0; m < page.Stave().GetStemCount(); ++m)
        filed.push_back(page.Stave().GetStem(m).stemBox.left);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::count(filed.begin(), filed.end(), c.x), c.filed ? 1 : 0);
    }
    // A chord keeps its heads on the stave when a head beyond it has no ledger line.
    CLocWholeNoteCollector chords(0, page.hub);
    const TWholeHead chord[] = {At(850, 131), At(850, 141)};
    ASSERT_TRUE(chords.AddHeads(0, chord));
    ASSERT_TRUE(chords.FileChords());
    ASSERT_EQ(page.Stave().GetStem(0).stemBox.left, 850);
    EXPECT_EQ(Positions(page.Stave().GetStem(0)), (std::vector<int>{131}));
}
