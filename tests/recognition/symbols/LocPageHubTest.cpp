#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "image/PageImage.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/notes/BoundGroup.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

// A five-line stave of spacing 20 whose top line lies at top, from x 10 to x 90.
TStave FlatStave(int top, int lines = 5) {
    TStave stave;
    stave.spacing = 20;
    stave.leftEnd = 10;
    stave.rightEnd = 90;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? 10 : 90;
        section.lineCount = lines;
        section.lastWord = 6;
        for (int i = 0; i < lines; ++i)
            section.y[size_t(i)] = top + 20 * i;
    }
    return stave;
}

// A page recogniser for a page of width x height pixels, with the hub it built.
struct CHubPage {
    CHubPage(int width, int height) : recognizer(notifier), hub(recognizer.GetHub()) {
        EXPECT_TRUE(recognizer.SetPageSize(width, height));
    }

    // Stave n with its record set up over a flat stave whose top line lies at top.
    CLocStave& AddStave(int n, int top, int lines = 5) {
        staves.push_back(FlatStave(top, lines));
        CLocStave& record = hub.GetOrCreateStave(n);
        record.GetParams().Init(&staves.back(), &recognizer.GetPageBitmap(), 10, 12, 7);
        return record;
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    std::deque<TStave> staves; // stays in place as records point into it
};

TPixelRect Rect(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

} // namespace

TEST(LocPageHub, StaveSlotsCountTheLeadingRecordsAndCheckTheirNumbers) {
    CHubPage page(100, 80);
    CLocPageHub& hub = page.hub;
    EXPECT_EQ(hub.GetStaveCount(), 0);
    for (int n : {0, 1, 3})
        EXPECT_EQ(hub.GetOrCreateStave(n).GetStaveNumber(), n);
    EXPECT_EQ(&hub.GetOrCreateStave(1), hub.GetStave(1)); // created once
    EXPECT_EQ(hub.GetStaveCount(), 2);
    EXPECT_EQ(hub.GetCreatedCount(), 3);
    EXPECT_EQ(hub.GetStave(5), nullptr);
    for (int n : {64, -1}) {
        SCOPED_TRACE(n);
        try {
            hub.GetOrCreateStave(n);
            ADD_FAILURE() << "no exception";
        } catch (const CLocExc_BadNumStave& e) {
            EXPECT_EQ(e.GetNumber(), n);
            EXPECT_EQ(e.GetText(), "CLocExc_BadNumStave(" + std::to_string(n) + ")");
        }
        EXPECT_THROW(hub.GetStave(n), CLocExc_BadNumStave);
        EXPECT_THROW(hub.GetStavePair(n), CLocExc_BadNumStave);
    }
    // A stem or a removal on an empty slot names the stave; a stem outside the table names the stem.
    EXPECT_THROW(hub.GetStemOfStave(2, 0), CLocExc_BadNumStave);
    EXPECT_THROW(hub.RemoveStem(2, 0), CLocExc_BadNumStave);
    EXPECT_THROW(hub.GetStemOfStave(0, 256), CLocExc_BadNumStem);

    // Every slot filled: the walks stop at the last one.
    for (int n = 0; n < CLocPageHub::kStaveSlots; ++n)
        hub.GetOrCreateStave(n);
    EXPECT_EQ(hub.GetStaveCount(), CLocPageHub::kStaveSlots);
    std::vector<int> touched;
    EXPECT_EQ(hub.FindStavesTouchingBox(Rect(0, 0, 100, 80), touched), 0); // records without a stave

    hub.GetStavePair(3) = {4, 5};
    hub.ResetStaves();
    EXPECT_EQ(hub.GetStaveCount(), 0);
    EXPECT_EQ(hub.GetCreatedCount(), 0);
    EXPECT_EQ(hub.GetStave(3), nullptr);
    EXPECT_EQ(hub.GetStavePair(3), (std::pair<int32_t, int32_t>{1, 1}));
}

TEST(LocPageHub, RemoveStemMovesTheLaterStemsDown) {
    CHubPage page(100, 80);
    CLocStave& stave = page.AddStave(0, 20);
    for (int left : {70, 50, 30})
        stave.InsertStemBox(TShortRect{int16_t(left), 10, int16_t(left + 2), 60});
    page.hub.RemoveStem(0, 1);
    ASSERT_EQ(stave.GetStemCount(), 2);
    EXPECT_EQ(page.hub.GetStemOfStave(0, 0).stemBox.left, 70);
    EXPECT_EQ(page.hub.GetStemOfStave(0, 1).stemBox.left, 30);
}

TEST(LocPageHub, ClipsBoxesAndRectanglesToThePage) {
    CHubPage page(100, 80);
    const CLocPageHub& hub = page.hub;
    struct Case {
        TBox in;
        TBox out;
    };
    const std::vector<Case> boxes = {{{90, 10, 20, 5}, {90, 10, 10, 5}},  // cut at the right edge
                                     {{120, 10, 20, 5}, {0, 0, 0, 0}},    // wholly outside: all zero
                                     {{-5, 10, 20, 5}, {0, 10, 20, 5}},   // moved to 0 without losing width
                                     {{10, 70, 5, 30}, {10, 70, 5, 10}},  // cut at the bottom
                                     {{10, 10, 0, 5}, {0, 0, 0, 0}},      // empty
                                     {{0, 0, 100, 80}, {0, 0, 100, 80}}}; // the page itself
    for (const Case& c : boxes) {
        TBox box = c.in;
        hub.ClipBoxToPage(box);
        EXPECT_EQ(box, c.out) << c.in.x << "," << c.in.y;
    }
    EXPECT_TRUE(hub.IsBoxInPage(TBox{0, 0, 100, 80}));
    EXPECT_FALSE(hub.IsBoxInPage(TBox{1, 0, 100, 80}));
    EXPECT_FALSE(hub.IsBoxInPage(TBox{-1, 0, 10, 10}));
    EXPECT_FALSE(hub.IsBoxInPage(TBox{0, 0, 0, 10}));

    TPixelRect rect = Rect(-5, -5, 120, 90);
    hub.ClipRectToPage(rect);
    EXPECT_EQ(rect, Rect(0, 0, 100, 80));
    rect = Rect(110, 10, 130, 20);
    hub.ClipRectToPage(rect);
    EXPECT_EQ(rect, TPixelRect{});
}

TEST(LocPageHub, NearestStaveStopsAtTheFirstStaveFartherAway) {
    CHubPage page(100, 1000);
    CLocPageHub& hub = page.hub;
    int index = -7;
    EXPECT_EQ(hub.FindNearestStave(Rect(0, 0, 10, 10), &index), nullptr);
    EXPECT_EQ(index, -7);
    // Middles (top line + 80 / 2) at 140, 340 and 540.
    for (int n = 0; n < 3; ++n)
        page.AddStave(n, 100 + 200 * n);
    struct Case {
        int centre;
        int stave;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {239, 0}, {241, 1}, {345, 1}, {600, 2}, {999, 2}}) {
        EXPECT_EQ(hub.FindNearestStave(Rect(0, c.centre, 10, c.centre + 1), &index), hub.GetStave(c.stave))
            << c.centre;
        EXPECT_EQ(index, c.stave);
    }
    // A record that is not set up cannot answer.
    hub.GetOrCreateStave(3);
    EXPECT_THROW(hub.FindNearestStave(Rect(0, 990, 10, 992)), CLocExc_BadStaveParamsCut);
    // The creating form walks the page's stave table, which this page has none of.
    EXPECT_EQ(hub.FindOrCreateNearestStave(Rect(0, 0, 10, 10)), nullptr);
}

TEST(LocPageHub, StaveGeometryQueries) {
    CHubPage page(100, 1000);
    CLocPageHub& hub = page.hub;
    CLocStave& upper = page.AddStave(0, 100);
    page.AddStave(1, 300);
    page.AddStave(2, 500, 1); // a one-line stave reaches its extra distance (6) up
    EXPECT_EQ(hub.GetYBetweenStaves(0, 50), (180 + 300) / 2);
    EXPECT_EQ(hub.GetYBetweenStaves(1, 50), (380 + 494) / 2);
    EXPECT_EQ(hub.GetYBetweenStaves(2, 50), 999); // the last stave
    EXPECT_THROW(hub.GetYBetweenStaves(63, 50), CLocExc_BadNumStave);
    EXPECT_EQ(hub.FindStaveByParams(&upper.GetParams()), &upper);
    EXPECT_EQ(hub.FindStaveByParams(nullptr), nullptr);
    EXPECT_EQ(hub.GetLineSpacing(1), 20);
    EXPECT_EQ(hub.GetLineSpacing(7), 0);

    std::vector<int> touched;
    EXPECT_EQ(hub.FindStavesTouchingBox(Rect(40, 150, 42, 320), touched), 2);
    EXPECT_EQ(touched, (std::vector<int>{0, 1}));
    EXPECT_EQ(hub.FindStavesTouchingBox(Rect(40, 200, 42, 290), touched), 0);
}

TEST(LocPageHub, OverlapQueriesAnswerWithTheItemsRectangle) {
    CHubPage page(1000, 1000);
    CLocPageHub& hub = page.hub;
    hub.GetGuitarManager().AddItem(0, Rect(100, 120, 200, 180), 0);
    hub.GetClefManager().AddItem(0, Rect(300, 100, 330, 180), 1);
    // The guitar item's top is raised by a sixth of its height (10): a rectangle ending at row 110 meets it.
    TPixelRect rect = Rect(150, 100, 160, 110);
    EXPECT_EQ(hub.FindGuitarOverlap(rect), &hub.GetGuitarManager().GetItem(0));
    EXPECT_EQ(rect, Rect(100, 120, 200, 180));
    rect = Rect(150, 100, 160, 109);
    EXPECT_EQ(hub.FindGuitarOverlap(rect), nullptr);
    EXPECT_EQ(rect, Rect(150, 100, 160, 109));
    // Clefs are not raised; touching edges count.
    rect = Rect(330, 180, 340, 190);
    EXPECT_NE(hub.FindClefOverlap(rect), nullptr);
    rect = Rect(331, 181, 340, 190);
    EXPECT_EQ(hub.FindClefOverlap(rect), nullptr);
    EXPECT_EQ(hub.FindTimeSignatureOverlap(rect), nullptr);

    // Pedal marks and every dynamics mark but fp make a box a dynamic or pedal.
    TBox box{500, 500, 10, 10};
    EXPECT_FALSE(hub.IsDynamicOrPedal(box));
    hub.GetDynamic(CLocPageHub::kDynamicFP).AddItem(0, Rect(495, 495, 520, 520), 0);
    EXPECT_FALSE(hub.IsDynamicOrPedal(box));
    hub.GetPedalStar().AddItem(0, Rect(505, 505, 530, 530), 0);
    EXPECT_TRUE(hub.IsDynamicOrPedal(box));
    EXPECT_EQ(box, (TBox{505, 505, 25, 25}));

    // The stroke finders' free-area test sees the items of every manager, barlines included.
    EXPECT_TRUE(hub.IsAreaFree(TShortRect{600, 600, 610, 610}));
    hub.GetBarlineManager().AddBarline(0, TShortRect{605, 550, 607, 650}, 1, 1);
    EXPECT_FALSE(hub.IsAreaFree(TShortRect{600, 600, 610, 610}));
    EXPECT_TRUE(hub.IsAreaFree(TShortRect{607, 600, 610, 610}));
    hub.GetLongPedalManager().AddPedalLine(0, Rect(700, 700, 800, 720), {});
    EXPECT_TRUE(hub.IntersectsLongPedal(Rect(790, 710, 900, 800)));
    EXPECT_FALSE(hub.IntersectsLongPedal(Rect(800, 710, 900, 800)));
}

TEST(LocPageHub, NoteHeadsAndRestFermatasAnswerTheirQueries) {
    CHubPage page(200, 400);
    CLocPageHub& hub = page.hub;
    CLocStave& stave = page.AddStave(0, 100);
    CLocStem& stem = stave.GetStem(stave.InsertStemBox(TShortRect{60, 90, 62, 180}));
    CLocNote head;
    head.headBox = TShortRect{48, 170, 60, 180};
    stem.AppendNote(head, false);
    EXPECT_TRUE(hub.IntersectsNoteHead(TBox{55, 175, 3, 3}));
    EXPECT_FALSE(hub.IntersectsNoteHead(TBox{60, 175, 3, 3})); // right of the head box
    // Rests without a fermata give no mark area.
    hub.GetRestManager().AddRest(0, Rect(100, 70, 110, 90), 4, 0);
    EXPECT_FALSE(hub.IsInsideMarkArea(TBox{100, 70, 4, 4}));
}

TEST(LocPageHub, RestoreLedgerZonesWithoutStavesOnlyRebuildsTheRunTables) {
    CHubPage page(64, 48);
    CLocPageHub& hub = page.hub;
    PageImage image;
    ASSERT_EQ(AllocImage(&image, 48, 64, kImageBilevel), kImageOk); // all ink (recognisers' normal form)
    hub.GetUsedArea().Init(&image, TStaveTable{}, 3);
    hub.SetSavedPage(hub.GetUsedArea().CopyPage());
    hub.GetUsedArea().AddRect(Rect(8, 8, 24, 16)); // painted to paper
    std::vector<uint8_t> before(image.bits, image.bits + image.bytesPerRow * 48);
    hub.RestoreLedgerZones();
    EXPECT_EQ(std::vector<uint8_t>(image.bits, image.bits + image.bytesPerRow * 48), before);
    const CRleImage& rle = *hub.GetRleImage();
    ASSERT_TRUE(rle.IsBuilt());
    int x = 10, end = 0;
    EXPECT_EQ(rle.GetRowRun(x, end, 12), 1); // the painted rectangle reads as a gap
    EXPECT_EQ(x, 8);
    EXPECT_EQ(end, 24);
}

TEST(LocPageHub, RestoreLedgerZonesGivesBackWhatLiesOutsideTheStaves) {
    CHubPage page(64, 200);
    CLocPageHub& hub = page.hub;
    PageImage image;
    ASSERT_EQ(AllocImage(&image, 200, 64, kImageBilevel), kImageOk);
    CLocStave& stave = page.AddStave(0, 60); // lines 60 .. 140
    hub.GetUsedArea().Init(&image, TStaveTable{}, 3);
    hub.SetSavedPage(hub.GetUsedArea().CopyPage());
    hub.GetUsedArea().SetMode(1);
    hub.GetUsedArea().AddRect(Rect(0, 0, 64, 200));
    // A stem of width 2 from row 40 to row 100: its zone is columns 28 .. 33, rows 35 up to the top line.
    stave.InsertStemBox(TShortRect{30, 40, 32, 100});
    hub.RestoreLedgerZones();
    const auto ink = [&](int x, int y) { return (GetImageRow(&image, y)[x >> 3] & (0x80 >> (x & 7))) == 0; };
    EXPECT_TRUE(ink(28, 35) && ink(33, 59));
    EXPECT_FALSE(ink(27, 35) || ink(34, 35) || ink(30, 34) || ink(30, 60));
    // The run tables follow.
    int y = 40, end = 0;
    EXPECT_EQ(hub.GetRleImage()->GetColumnRun(30, y, end), 0);
    EXPECT_EQ(y, 35);
    EXPECT_EQ(end, 60);
    // Swapping the saved page in shows the untouched page; swapping again the cleaned one.
    ASSERT_TRUE(hub.SwapSavedPage());
    EXPECT_TRUE(ink(5, 5));
    ASSERT_TRUE(hub.SwapSavedPage());
    EXPECT_FALSE(ink(5, 5));
    hub.FreeSavedPage();
    EXPECT_FALSE(hub.SwapSavedPage());
}

TEST(LocPageHub, StaveRecordsAskTheHubsStemMiddleNetAboutTheirFreeCandidates) {
    // Two free candidates and one under a stem box; the stem-middle net answers the same for every window.
    const std::vector<TShortRect> stems = {TShortRect{68, 50, 74, 90}};
    const std::vector<TShortRect> candidates = {TShortRect{30, 50, 33, 90}, TShortRect{50, 60, 53, 81},
                                                TShortRect{70, 50, 73, 90}};
    constexpr int kStemMiddlesNet = 14;
    for (const int answer : {191, 171}) {
        SCOPED_TRACE(answer);
        sagacor::Sagacor library(nullptr, 1);
        const std::vector<float> table =
            net_test_tables::MakeConstantAnswerTable(library.GetNet(kStemMiddlesNet), answer, 0.9f);
        library.GetNet(kStemMiddlesNet).SetTable(table);
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(200u, 200u, 1u, 1u, 255));
        CHubPage page(200, 200);
        page.hub.SetClassifier(&library);
        CLocStave& stave = page.AddStave(0, 50);
        stave.LoadCandidates(1, stems, candidates);
        std::vector<TShortRect> found;
        for (int i = 0; i < stave.GetStemCount(); ++i)
            found.push_back(stave.GetStem(i).stemBox);
        const std::vector<TShortRect> expected =
            answer == 191 ? std::vector<TShortRect>{stems[0], candidates[1], candidates[0]} : stems;
        EXPECT_EQ(found, expected);
        page.hub.SetClassifier(nullptr);
    }
}

TEST(LocPageHub, MarkAreaHoldsBoxesInsideAStemsGrownFermata) {
    // A stem of the second stave with a fermata above it at 100 .. 140 x 150 .. 170: grown by half its size
    // the area covers columns 80 .. 159 and rows 140 .. 179.
    CHubPage page(400, 400);
    page.AddStave(0, 100);
    CLocStave& second = page.AddStave(1, 250);
    CLocStem& stem = second.GetStem(second.InsertStemBox(TShortRect{60, 200, 62, 290}));
    stem.SetMarkBox(2, 100, 150, 140, 170);
    EXPECT_FALSE(page.hub.IsInsideMarkArea(TBox{100, 150, 10, 10})); // the fermata bit is not set
    stem.marks = 0x4;
    struct Case {
        TBox box;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{100, 150, 10, 10}, true},  {{80, 140, 80, 40}, true},   {{79, 140, 10, 10}, false},
        {{150, 150, 11, 10}, false}, {{100, 170, 10, 11}, false}, {{0, 0, 400, 400}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.hub.IsInsideMarkArea(c.box), c.inside) << c.box.x << "," << c.box.y;
}

// A 200-pixel beam, 10 thick, at row 100 from x 100 to 300 on a drawn 400 x 300 page whose hub reads it,
// and the beam manager's group on its line with two stems of stave 0 (spacing 20).
struct TBeamQueryPage {
    TBeamQueryPage() : rle(&bitmap, &sixth, &unit), hub(&rle, nullptr, nullptr) {
        ink.width = 400;
        ink.height = 300;
        ink.ink.assign(size_t(400) * 300, 0);
        Ink(ink, 100, 100, 300, 110);
        SetPageBitmapSize(bitmap, 400, 300);
        bits = PackBottomUp(ink, true);
        EXPECT_TRUE(rle.Rebuild(bitmap, bits.data()));
        hub.GetOrCreateStave(0).GetParams().Init(&stave, &bitmap, 18, 18, 7);
        CLocBeamPage group = BoundGroup(hub, 100, 100, 300, 100, 10);
        group.AddStem(0, 0, 0);
        group.AddStem(0, 1, 0);
        hub.GetBeamManager().AddGroup(group);
    }

    TInkPage ink;
    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    std::vector<uint8_t> bits;
    CRleImage rle;
    TStave stave = LevelStave(50, 350, 20, 20, 10);
    CLocPageHub hub;
};

TEST(LocPageHub, IntersectsBeamFindsBoxesOnAGroupsBandOfTheMinimumLength) {
    TBeamQueryPage beam;
    const CLocPageHub& hub = beam.hub;
    struct Case {
        TBox box;
        int minLength;
        bool expected;
    };
    const Case cases[] = {
        {{150, 95, 20, 20}, 0, true},    // on the band
        {{150, 140, 20, 10}, 0, false},  // below it with white between
        {{320, 95, 20, 20}, 0, false},   // beside its end
        {{150, 95, 20, 20}, 200, true},  // the group is exactly the minimum long
        {{150, 95, 20, 20}, 201, false}, // too short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.x << "," << c.box.y << " min " << c.minLength);
        EXPECT_EQ(hub.IntersectsBeam(c.box, c.minLength), c.expected);
    }
    // A group without stems has no stave to measure with and is passed over.
    CLocBeamPage empty(&beam.hub);
    empty.line = beam.hub.GetBeamManager().GetGroup(0).line;
    empty.Reset();
    beam.hub.GetBeamManager().RemoveAll();
    beam.hub.GetBeamManager().AddGroup(empty);
    EXPECT_FALSE(hub.IntersectsBeam(TBox{150, 95, 20, 20}, 0));
}

TEST(LocPageHub, FindBeamOverlapAnswersWithTheGroupsSpan) {
    TBeamQueryPage beam;
    const CLocPageHub& hub = beam.hub;
    struct Case {
        TPixelRect rect;
        int minWidth;
        bool expected;
    };
    const Case cases[] = {
        {{150, 90, 160, 110}, 0, true},    {{300, 100, 310, 110}, 0, true}, // touching the span's end counts
        {{301, 90, 320, 110}, 0, false},                                    // beside it
        {{150, 90, 160, 110}, 200, true},                                   // exactly the minimum wide
        {{150, 90, 160, 110}, 201, false},                                  // too narrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << " min " << c.minWidth);
        TPixelRect rect = c.rect;
        EXPECT_EQ(hub.FindBeamOverlap(rect, c.minWidth), c.expected);
        EXPECT_EQ(rect, c.expected ? Rect(100, 100, 300, 100) : c.rect);
    }
}
