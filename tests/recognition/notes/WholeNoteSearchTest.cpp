// The whole-note search: hollow heads in spaces and on lines of the candidate places, the places the
// candidates make, the ledger columns, the heads already found, and the chords handed on.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/LocWholeNoteCollector.h"
#include "recognition/notes/StaffPositionTester.h"
#include "recognition/notes/WholeNoteSearch.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

// TDrawnStavePage with the stave's top line at row 100: lines at rows 100, 120, 140, 160 and 180 (staff
// steps 0, 2, 4, 6, 8), spaces at 110, 130, ..., the first ledger line below at row 200 (step 10). Windows
// are 30 columns wide.
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 300;
constexpr int kWholeNoteOnLineNet = 18;
constexpr int kWholeNoteInSpaceNet = 19;
constexpr int kWholeNoteClass = 97;

// A whole-note head 28 columns wide and 20 rows high from (left, top): walls 6 columns thick, rims 2 rows.
// A filled head is solid.
void DrawHead(TDrawnStavePage& page, int left, int top, bool filled = false) {
    if (filled) {
        page.Fill(left, top, left + 28, top + 20);
        return;
    }
    page.Fill(left, top, left + 6, top + 20);
    page.Fill(left + 22, top, left + 28, top + 20);
    page.Fill(left, top, left + 28, top + 2);
    page.Fill(left, top + 18, left + 28, top + 20);
}

// A classifier library whose whole-note nets answer "whole note" for every square.
struct TWholeNoteNets {
    explicit TWholeNoteNets(CLocPageHub& hub) : library(nullptr, 1) {
        for (const int net : {kWholeNoteOnLineNet, kWholeNoteInSpaceNet}) {
            tables.push_back(
                net_test_tables::MakeConstantAnswerTable(library.GetNet(net), kWholeNoteClass, 0.5f));
            library.GetNet(net).SetTable(tables.back());
        }
        library.LoadNets();
        library.SetImage(
            std::make_shared<sagacor::Image>(unsigned(kPageWidth), unsigned(kPageHeight), 1u, 1u, 255));
        hub.SetClassifier(&library);
    }
    sagacor::Sagacor library;
    std::vector<std::vector<float>> tables;
};

TBox HeadBox(int left, int top) {
    return TBox{left, top, 28, 20};
}

TWholeNoteHit Hit(int x, int value, int stave = 0, float margin = 0.5f) {
    TWholeNoteHit hit;
    hit.box = TBox{x, 100, 30, 21};
    hit.value = value;
    hit.stave = stave;
    hit.margin = margin;
    return hit;
}

struct TChord {
    int stave = 0;
    std::vector<TWholeHead> heads;
};

std::vector<TChord> Chords(const std::vector<TWholeNoteHit>& hits) {
    std::vector<TChord> chords;
    FileWholeNoteChords(hits, [&chords](int stave, std::span<const TWholeHead> heads) {
        chords.push_back(TChord{stave, std::vector<TWholeHead>(heads.begin(), heads.end())});
    });
    return chords;
}

std::vector<int> Values(const TChord& chord) {
    std::vector<int> values;
    for (const TWholeHead& head : chord.heads)
        values.push_back(head.position);
    return values;
}

} // namespace

TEST(WholeNoteSearch, FindsAHollowHeadInASpaceAndOnALineOfItsCandidate) {
    // One head in the space between rows 120 and 140 (step 3), one on the middle line (step 4); each
    // candidate box is the head's own box. Solid heads in the same places are not whole notes in a space,
    // and only the on-line test (two solid sides) would take one.
    struct Case {
        bool filled;
        std::vector<int> expectedValues;
    };
    for (const Case& c : {Case{false, {133, 132}}, Case{true, {132}}}) {
        SCOPED_TRACE(c.filled);
        TDrawnStavePage page(kPageWidth, kPageHeight);
        DrawHead(page, 150, 121, c.filled);
        DrawHead(page, 250, 131, c.filled);
        page.Build();
        TWholeNoteNets nets(page.hub);
        WholeNoteSearch search(page.hub, *page.page);
        search.AddBox(HeadBox(150, 121));
        search.AddBox(HeadBox(250, 131));
        std::vector<TWholeNoteHit> hits;
        search.SearchCandidates(hits);
        std::vector<int> values;
        for (const TWholeNoteHit& hit : hits) {
            values.push_back(hit.value);
            EXPECT_EQ(hit.stave, 0);
            EXPECT_EQ(hit.position, 136 - hit.value);
        }
        EXPECT_EQ(values, c.expectedValues);
        if (!c.filled) {
            ASSERT_EQ(hits.size(), 2u);
            // The window between the walls with the emptiest middle, and the darkest on-line window.
            EXPECT_EQ(hits[0].box, (TBox{146, 120, 30, 21}));
            EXPECT_EQ(hits[1].box, (TBox{248, 130, 30, 21}));
        }
        page.hub.SetClassifier(nullptr);
    }
}

TEST(WholeNoteSearch, FindsNothingWithoutTheNetsOrWithoutStaves) {
    TDrawnStavePage page(kPageWidth, kPageHeight);
    DrawHead(page, 150, 121);
    DrawHead(page, 200, 191);
    page.Fill(190, 200, 240, 202); // a ledger line through the second head
    page.Build();
    {
        // Nets not loaded: the shapes pass, nothing is filed.
        WholeNoteSearch search(page.hub, *page.page);
        search.AddBox(HeadBox(150, 121));
        std::vector<TWholeNoteHit> hits;
        search.Run(hits);
        EXPECT_TRUE(hits.empty());
    }
    TWholeNoteNets nets(page.hub);
    page.hub.ResetStaves();
    ASSERT_EQ(page.hub.GetStaveCount(), 0);
    WholeNoteSearch search(page.hub, *page.page);
    search.AddBox(HeadBox(150, 121));
    std::vector<TWholeNoteHit> hits;
    search.Run(hits);
    EXPECT_TRUE(hits.empty());
    page.hub.SetClassifier(nullptr);
}

TEST(WholeNoteSearch, SkipsACandidateThatARestCovers) {
    // The candidate is 28 x 20 = 560 pixels; the rest covers 8 or 7 of its rows (400 or 350 per mille).
    struct Case {
        int restRows;
        size_t expectedHits;
    };
    for (const Case& c : {Case{8, 0u}, Case{7, 1u}}) {
        SCOPED_TRACE(c.restRows);
        TDrawnStavePage page(kPageWidth, kPageHeight);
        DrawHead(page, 150, 121);
        page.Build();
        TWholeNoteNets nets(page.hub);
        page.hub.GetRestManager().AddRest(0, TPixelRect{150, 121, 178, 121 + c.restRows}, 4, 0);
        WholeNoteSearch search(page.hub, *page.page);
        search.AddBox(HeadBox(150, 121));
        std::vector<TWholeNoteHit> hits;
        search.SearchCandidates(hits);
        EXPECT_EQ(hits.size(), c.expectedHits);
        page.hub.SetClassifier(nullptr);
    }
}

TEST(WholeNoteSearch, MergesCandidatesLessThanASpacingApartUnlessABarlineStandsBetween) {
    // Candidate a covers columns 100 .. 109; b starts `gap` columns after it. The spacing is 20.
    struct Case {
        int gap;
        int bottomOfB; // b's last row + 1; b starts at row 120
        bool barline;  // a barline at columns 113 .. 114, rows 100 .. 180
        size_t expectedPlaces;
    };
    for (const Case& c : {
             Case{19, 140, false, 1u},
             Case{20, 140, false, 2u}, // the widened b only touches a
             Case{19, 140, true, 2u},
             Case{19, 200, false, 1u},
         }) {
        SCOPED_TRACE(testing::Message() << c.gap << " " << c.barline);
        TDrawnStavePage page(kPageWidth, kPageHeight);
        page.Build();
        if (c.barline)
            page.hub.GetBarlineManager().AddBarline(0, TShortRect{113, 100, 115, 181}, 1, 1);
        WholeNoteSearch search(page.hub, *page.page);
        const TBox a{100, 120, 10, 20};
        const TBox b{110 + c.gap, 120, 10, c.bottomOfB - 120};
        const std::vector<TBox> places = search.MergeIntoPlaces({a, b});
        EXPECT_EQ(places.size(), c.expectedPlaces);
        if (c.expectedPlaces == 1u && !places.empty()) {
            EXPECT_EQ(places[0], UnionBox(a, b));
        }
    }
}

TEST(WholeNoteSearch, AThirdCandidateJoinsTwoPlacesIntoOne) {
    TDrawnStavePage page(kPageWidth, kPageHeight);
    page.Build();
    WholeNoteSearch search(page.hub, *page.page);
    const std::vector<TBox> places =
        search.MergeIntoPlaces({TBox{100, 120, 10, 20}, TBox{150, 120, 10, 20}, TBox{125, 120, 10, 20}});
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0], (TBox{100, 120, 60, 20}));
}

TEST(WholeNoteSearch, TestsALedgerLineOnlyBesideTheHeadsAlreadyFound) {
    // A hollow head on the first ledger line below (step 10, row 200) that a stem already holds, and a
    // whole note further right on the same line.
    TDrawnStavePage page(kPageWidth, kPageHeight);
    page.Fill(90, 200, 240, 202);
    DrawHead(page, 110, 191);
    DrawHead(page, 200, 191);
    page.Build();
    TWholeNoteNets nets(page.hub);
    WholeNoteSearch search(page.hub, *page.page);
    const auto test = [&](const TBox& box) {
        std::vector<TWholeNoteHit> hits;
        search.TestPositionBox(box, 0, 10, hits);
        return hits;
    };
    // Before the stem's head is known the head on the line is taken.
    const std::vector<TWholeNoteHit> before = test(TBox{90, 200, 90, 1});
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].value, 126);

    CLocStave& stave = page.Stave();
    CLocStem& stem = stave.GetStem(stave.InsertStemBox(TShortRect{137, 150, 138, 205}));
    stem.AddNoteBox(126, TShortRect{110, 191, 138, 211});
    EXPECT_TRUE(test(TBox{90, 200, 90, 1}).empty());

    // A second record's head box ends at column 207 or 208 of the line reaching to 222: the piece right of
    // it, 15 or 14 columns, is tested only when it is at least three quarters of a spacing wide.
    CLocStem& other = stave.GetStem(stave.InsertStemBox(TShortRect{300, 150, 301, 205}));
    other.AddNoteBox(126, TShortRect{150, 195, 207, 205});
    const std::vector<TWholeNoteHit> wide = test(TBox{90, 200, 132, 1});
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].box, (TBox{200, 190, 30, 21}));
    other.GetNote(0).headBox.right = 208;
    EXPECT_TRUE(test(TBox{90, 200, 132, 1}).empty());
    page.hub.SetClassifier(nullptr);
}

TEST(WholeNoteSearch, FindsAWholeNoteHangingOnALedgerColumn) {
    // A ledger line below the stave with a whole note on it; nothing else beyond the stave.
    TDrawnStavePage page(kPageWidth, kPageHeight);
    page.Fill(195, 200, 233, 202);
    DrawHead(page, 200, 191);
    page.Build();
    TWholeNoteNets nets(page.hub);
    WholeNoteSearch search(page.hub, *page.page);
    std::vector<TWholeNoteHit> hits;
    search.Run(hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].value, 126);
    EXPECT_EQ(hits[0].stave, 0);
    EXPECT_GE(hits[0].box.x, 196);
    EXPECT_LE(hits[0].box.x, 200);
    page.hub.SetClassifier(nullptr);
}

TEST(StaffPositionTester, MeasuresSidesAndMiddleOfAWindow) {
    TDrawnStavePage page(kPageWidth, kPageHeight);
    DrawHead(page, 150, 121);
    DrawHead(page, 250, 121, true);
    page.Fill(50, 121, 56, 141); // one wall only
    page.Build();
    StaffPositionTester tester(page.hub);
    const TBox hollow{146, 120, 30, 21}, filled{246, 120, 30, 21}, oneWall{48, 120, 30, 21};
    EXPECT_TRUE(tester.HasTwoSides(hollow, page.Params()));
    EXPECT_TRUE(tester.HasTwoSides(filled, page.Params()));
    EXPECT_FALSE(tester.HasTwoSides(oneWall, page.Params()));
    EXPECT_FALSE(tester.HasTwoSides(TBox{146, 127, 30, 3}, page.Params())); // too few rows for quarters

    const StaffPositionTester::TOvalMeasure open = tester.MeasureHollowOval(hollow, page.Params());
    EXPECT_TRUE(open.accepted);
    // Walls in rows 121 .. 140 and the line in row 120 fill the side strips; the middle holds rims and lines.
    EXPECT_EQ(open.leftPermille, 1000);
    EXPECT_EQ(open.rightPermille, 1000);
    EXPECT_EQ(open.score, 1000);
    EXPECT_LT(open.middlePermille, 500);
    const StaffPositionTester::TOvalMeasure solid = tester.MeasureHollowOval(filled, page.Params());
    EXPECT_FALSE(solid.accepted);
    EXPECT_GE(solid.middlePermille, 500);
    EXPECT_FALSE(tester.MeasureHollowOval(TBox{390, 120, 30, 21}, page.Params()).accepted); // off the page
}

TEST(StaffPositionTester, KeepsTheBestOfNearbySpaceWindows) {
    // Windows 30 wide: records closer than 10 columns are near. Each row adds its records in order.
    struct Record {
        int x, score, middle;
    };
    struct Case {
        std::vector<Record> records;
        std::vector<int> expectedX;
    };
    for (const Case& c : {
             Case{{{100, 900, 50}, {105, 950, 50}}, {105}},      // higher score replaces
             Case{{{100, 950, 50}, {105, 900, 10}}, {100}},      // lower score goes
             Case{{{100, 900, 50}, {105, 900, 40}}, {105}},      // equal score: less middle ink
             Case{{{100, 900, 40}, {105, 900, 40}}, {100}},      // equal both: the earlier stays
             Case{{{100, 900, 50}, {110, 950, 50}}, {100, 110}}, // 10 apart: not near
             Case{{{100, 900, 50}, {112, 900, 50}, {118, 990, 50}}, {100, 118}},
         }) {
        std::vector<StaffPositionTester::TInSpaceWindow> table;
        for (const Record& r : c.records) {
            table.push_back({TBox{r.x, 100, 30, 21}, r.score, r.middle});
            StaffPositionTester::KeepBestNearby(table);
        }
        std::vector<int> xs;
        for (const auto& w : table)
            xs.push_back(w.box.x);
        EXPECT_EQ(xs, c.expectedX);
    }
}

TEST(WholeNoteChords, GroupsHitsAtOneXOnOneStaveWithOtherValues) {
    struct Case {
        const char* name;
        std::vector<TWholeNoteHit> hits;
        std::vector<std::vector<int>> expectedChords;
    };
    for (const Case& c : {
             Case{"middle line and space above", {Hit(100, 132), Hit(100, 133)}, {{132, 133}}},
             Case{"same value twice", {Hit(100, 132), Hit(100, 132)}, {{132}, {132}}},
             Case{"within the first's width",
                  {Hit(100, 132), Hit(130, 134), Hit(131, 135)},
                  {{132, 134}, {135}}},
             Case{"other stave", {Hit(100, 132), Hit(100, 133, 1)}, {{132}, {133}}},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<TChord> chords = Chords(c.hits);
        std::vector<std::vector<int>> values;
        for (const TChord& chord : chords)
            values.push_back(Values(chord));
        EXPECT_EQ(values, c.expectedChords);
    }
    const std::vector<TChord> chords = Chords({Hit(100, 132), Hit(104, 133, 0)});
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0].stave, 0);
    EXPECT_EQ(chords[0].heads[1].box, (TPixelRect{104, 100, 134, 121}));
}

TEST(WholeNoteChords, HandsOnTheTenHeadsOfHighestMargin) {
    // Twelve hits at one place: the two of lowest margin go; of the two at 0.3 the left one stays.
    std::vector<TWholeNoteHit> hits;
    for (int k = 0; k < 12; ++k)
        hits.push_back(Hit(100 + k, 120 + k, 0, 0.5f + 0.01f * float(k)));
    hits[2].margin = 0.1f;
    hits[5].margin = 0.3f;
    hits[7].margin = 0.3f;
    const std::vector<TChord> chords = Chords(hits);
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(Values(chords[0]), (std::vector<int>{120, 121, 123, 124, 125, 126, 128, 129, 130, 131}));
}

TEST(WholeNoteSearch, FindsLedgerColumnsOnACopyWithTheStemmedNotesLedgerZonesGivenBack) {
    // A head S that a stemless record already holds and a whole note W right of it share the first ledger
    // line below, which runs from S to the middle of W. The cleaned page lost S and the whole line with it,
    // so only the saved page shows the ledger column that W hangs on.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved);
        TDrawnStavePage page(kPageWidth, kPageHeight);
        page.Fill(145, 200, 200, 202);
        DrawHead(page, 150, 191);
        DrawHead(page, 180, 191);
        page.Build();
        CLocStave& stave = page.Stave();
        const TShortRect head{150, 191, 178, 211};
        stave.GetStem(stave.InsertStemBox(head)).AddNoteBox(126, head);
        CLocUsedArea& usedArea = page.hub.GetUsedArea();
        usedArea.Init(page.page.get(), TStaveTable{}, 3);
        if (saved)
            page.hub.SetSavedPage(usedArea.CopyPage());
        usedArea.AddRect(TPixelRect{150, 191, 178, 211});
        usedArea.AddRect(TPixelRect{145, 200, 200, 202});
        ASSERT_TRUE(usedArea.Rebuild());
        const size_t bytes = size_t(page.page->bytesPerRow) * size_t(kPageHeight);
        const std::vector<uint8_t> cleaned(page.page->bits, page.page->bits + bytes);

        TWholeNoteNets nets(page.hub);
        WholeNoteSearch search(page.hub, *page.page);
        std::vector<TWholeNoteHit> hits;
        search.SearchLedgerColumns(hits);
        if (saved) {
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0].value, 126);
            EXPECT_GE(hits[0].box.x, 178); // beside S, never S itself
        } else {
            EXPECT_TRUE(hits.empty());
        }
        // The cleaned page is back, and the run tables read it: the line under S is gone.
        EXPECT_EQ(std::vector<uint8_t>(page.page->bits, page.page->bits + bytes), cleaned);
        int x = 160, end = 0;
        EXPECT_EQ(page.hub.GetRleImage()->GetRowRun(x, end, 200), 1);
        page.hub.SetClassifier(nullptr);
        usedArea.Reset();
    }
}

TEST(WholeNoteSearch, BoundsASliceWiderThanTheWindowTable) {
    // A candidate across a page 10,300 columns wide: its slice starts at column 15, so its 10,000 windows
    // reach column 10,044. The head at 500 is found, the one at 10,200 lies beyond the last window.
    constexpr int kWidePage = 10300;
    TDrawnStavePage page(kWidePage, kPageHeight);
    DrawHead(page, 500, 121);
    DrawHead(page, 10200, 121);
    page.Build();
    sagacor::Sagacor library(nullptr, 1);
    const std::vector<float> table =
        net_test_tables::MakeConstantAnswerTable(library.GetNet(kWholeNoteInSpaceNet), kWholeNoteClass, 0.5f);
    library.GetNet(kWholeNoteInSpaceNet).SetTable(table);
    library.LoadNets();
    library.SetImage(
        std::make_shared<sagacor::Image>(unsigned(kWidePage), unsigned(kPageHeight), 1u, 1u, 255));
    page.hub.SetClassifier(&library);
    StaffPositionTester tester(page.hub);
    std::vector<TWholeNoteHit> hits;
    tester.TestCandidate(TBox{20, 121, kWidePage - 40, 20}, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].box.x, 496);
    EXPECT_EQ(hits[0].value, 133);
    page.hub.SetClassifier(nullptr);
}
