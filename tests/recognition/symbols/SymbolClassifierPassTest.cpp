// The classifier pass over leftover boxes on small drawn pages: which candidates it keeps, refines and
// classifies, and what it enters for each sure answer. A library whose musical-symbols net has a
// constant-answer table answers for the candidates; a scripted pass answers boxes and classes the net never
// gives, to reach every entry of the class table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/PageImage.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveSegmentIndex.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/SymbolClassifierPass.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;

// An ink square above the stave: the one candidate of the tests that script the net's answer.
const TBox kSquare{450, 30, 12, 12};

// A page with the staves' five lines drawn 3 rows thick (line y - 1 .. y + 1) and the square.
TInkPage DrawPage(const std::vector<TStave>& staves) {
    TInkPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.ink.assign(size_t(kWidth) * kHeight, 0);
    for (const TStave& stave : staves)
        for (int k = 0; k < 5; ++k) {
            const int y = stave.sections[0].y[size_t(k)];
            Ink(page, stave.leftEnd, y - 1, stave.rightEnd + 1, y + 2);
        }
    Ink(page, kSquare.x, kSquare.y, kSquare.x + kSquare.width, kSquare.y + kSquare.height);
    return page;
}

// The stave of most tests: lines at 100, 120, ... 180 from x 50 to 550 (s = 20, H = 80).
TStave TestStave() {
    return LevelStave(50, 550, 100, 20);
}

// A drawn page with everything the pass reads: the hub with the staves set up, the segment index of their
// bare line pieces and the leftover image (ink 0, paper 255).
struct CPassPage {
    CPassPage(const std::vector<TStave>& staveList, const std::vector<TBox>& symbols)
        : recognizer(notifier), hub(recognizer.GetHub()), staves(staveList) {
        TInkPage ink = DrawPage(staves);
        for (const TBox& box : symbols)
            Ink(ink, box.x, box.y, box.x + box.width, box.y + box.height);
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(), std::min(bits.size(), size_t(page->bytesPerRow) * ink.height));
        EXPECT_TRUE(recognizer.SetPage(*page));
        recognizer.PrepareRunLengthPage(page->bits);
        for (size_t n = 0; n < staves.size(); ++n)
            hub.InitStaveParams(int(n), staves[n], 10, 12, 7);
        index.Build(recognizer.GetRleImage(), staves);
        for (uint8_t pixel : ink.ink)
            leftover.push_back(pixel != 0 ? 0 : 255);
    }
    void Prepare(CSymbolClassifierPass& pass) {
        pass.SetSegmentIndex(&index);
        pass.SetLeftoverImage(TGreyImage{leftover.data(), kWidth, kHeight});
        pass.SetHub(&hub);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    const std::vector<TStave> staves;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
    CStaveSegmentIndex index;
    std::vector<uint8_t> leftover;
};

// The musical-symbols net's place in the library.
constexpr int kMusicalSymbolsNet = 3;

// A library over a blank page whose musical-symbols net answers classId with margin for every box.
struct CAnsweringLibrary {
    CAnsweringLibrary(int classId, float margin) : library(nullptr, 1) {
        sagacor::ClassListNet& net = library.GetNet(kMusicalSymbolsNet);
        table = net_test_tables::MakeConstantAnswerTable(net, classId, margin);
        net.SetTable(table);
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(unsigned(kWidth), unsigned(kHeight), 1, 1, 255));
    }
    std::vector<float> table;
    sagacor::Sagacor library;
};

// The boxes of every answer of the last run, sure ones first: one per box the net was asked about.
std::vector<TBox> AnsweredBoxes(const CSymbolClassifierPass& pass) {
    std::vector<TBox> boxes;
    for (const auto* results : {&pass.GetSureResults(), &pass.GetUnsureResults()})
        for (const CSymbolClassifierPass::TResult& result : *results)
            boxes.push_back(TBox{result->x, result->y, result->width, result->height});
    return boxes;
}

// A pass whose net answers the scripted class and margin for the box it is asked about, or the scripted
// record whole when a box is given.
class CScriptedPass : public CSymbolClassifierPass {
public:
    CScriptedPass() : CSymbolClassifierPass(nullptr) {}

    int classId = 171;
    float margin = 1.0f;
    TBox answerBox; // empty: the asked box

protected:
    TResult ClassifySymbol(const TBox& box) override {
        const TBox answer = answerBox.IsEmpty() ? box : answerBox;
        auto result = std::make_shared<sagacor::SymbolData>();
        *result = sagacor::SymbolData{answer.x, answer.y, answer.width, answer.height, classId, margin};
        return result;
    }
};

// Runs a scripted pass over the square on a fresh page and applies the answer (class, margin, box).
struct CAppliedAnswer {
    CAppliedAnswer(int classId, float margin, const TBox& box,
                   const std::vector<TStave>& staves = {TestStave()})
        : page(staves, {}) {
        pass.classId = classId;
        pass.margin = margin;
        pass.answerBox = box;
        page.Prepare(pass);
        pass.Run(std::vector<TBox>{kSquare});
        pass.Apply();
    }
    CPassPage page;
    CScriptedPass pass;
};

} // namespace

TEST(SymbolClassifierPass, CandidatesOutsideThePageOrWithoutInkAreNeverClassified) {
    // Ink at the page's right edge, above the stave.
    const TBox edge{588, 30, 12, 12};
    CPassPage page({TestStave()}, {edge});
    CAnsweringLibrary net(119, 0.3f); // never sure
    CSymbolClassifierPass pass(&net.library);
    page.Prepare(pass);
    const std::vector<TBox> candidates = {
        {589, 30, 12, 12}, // one column past the right edge
        {588, 30, 0, 12},  // no width
        {588, -1, 12, 12}, // above the page
        {300, 40, 20, 20}, // paper only
        edge,
    };
    pass.Run(candidates);
    EXPECT_EQ(pass.GetCandidates(), candidates);
    EXPECT_EQ(pass.GetInsideCandidates(), (std::vector<TBox>{{300, 40, 20, 20}, edge}));
    EXPECT_EQ(pass.GetRefinedBoxes(), (std::vector<TBox>{{-1, -1, -1, -1}, edge}));
    EXPECT_EQ(pass.GetSetAsideBoxes(), (std::vector<TBox>{{-1, -1, -1, -1}}));
    EXPECT_EQ(AnsweredBoxes(pass), (std::vector<TBox>{edge}));

    // A second run starts afresh.
    pass.Run({});
    EXPECT_TRUE(pass.GetRefinedBoxes().empty());
    EXPECT_TRUE(pass.GetSureResults().empty());
}

TEST(SymbolClassifierPass, AFlatSplitByALineIsJoinedAndClassifiedOnce) {
    // A flat whose stem (with an arm at its top) ends on line 2 and whose bowl hangs from it further right:
    // without the bare line piece between them (columns 303 to 305) the two are apart.
    const TBox stem{300, 90, 3, 49};
    const TBox arm{300, 90, 12, 3};
    const TBox bowl{306, 142, 10, 15};
    CPassPage page({TestStave()}, {stem, arm, bowl});
    CAnsweringLibrary net(121, 0.9f);
    CSymbolClassifierPass pass(&net.library);
    page.Prepare(pass);
    // The first candidate's seed is the stem's top; the second one lies on the bowl alone.
    pass.Run(std::vector<TBox>{{295, 85, 25, 75}, {306, 145, 10, 12}});
    const TBox flat{300, 90, 16, 67};
    EXPECT_EQ(pass.GetRefinedBoxes(), (std::vector<TBox>{flat}));
    EXPECT_EQ(AnsweredBoxes(pass), (std::vector<TBox>{flat}));

    // On a fresh page the bowl alone stays apart from the stem: the bare line piece between them lies
    // outside its columns.
    CPassPage fresh({TestStave()}, {stem, arm, bowl});
    CSymbolClassifierPass bowlFirst(&net.library);
    fresh.Prepare(bowlFirst);
    bowlFirst.Run(std::vector<TBox>{{306, 145, 10, 12}});
    EXPECT_EQ(bowlFirst.GetRefinedBoxes(), (std::vector<TBox>{{306, 139, 10, 18}}));
}

TEST(SymbolClassifierPass, TheSearchWindowIsClippedToThePage) {
    // H = 80: the window is 80 columns wide from 40 left of the seed, and rows seed - 80 to seed + 79, cut
    // at the page's edges; at the left edge it starts at column 0 and still spans 80 columns.
    struct Case {
        const char* edge;
        TBox bar;       // a straight bar of ink reaching the edge or past the window
        TBox candidate; // its seed is the bar's first ink pixel
        TBox refined;
    };
    for (const Case& c : {
             Case{"top", {20, 5, 3, 150}, {15, 0, 15, 15}, {20, 5, 3, 80}},           // rows 0 .. 84
             Case{"left", {0, 20, 150, 3}, {10, 15, 10, 10}, {0, 20, 80, 3}},         // columns 0 .. 79
             Case{"right", {450, 60, 150, 3}, {590, 55, 10, 10}, {550, 60, 50, 3}},   // columns 550 .. 599
             Case{"bottom", {20, 300, 3, 100}, {15, 350, 15, 15}, {20, 300, 3, 100}}, // rows 270 .. 399
         }) {
        SCOPED_TRACE(c.edge);
        CPassPage page({TestStave()}, {c.bar});
        CAnsweringLibrary net(119, 0.3f);
        CSymbolClassifierPass pass(&net.library);
        page.Prepare(pass);
        pass.Run(std::vector<TBox>{c.candidate});
        EXPECT_EQ(pass.GetRefinedBoxes(), (std::vector<TBox>{c.refined}));
    }
}

TEST(SymbolClassifierPass, RefiningRepeatsUntilTheBoxStopsGrowing) {
    // A staircase of twelve ticks across line 0 (rows 99 to 101), every second column from 200: even ticks
    // rise from the line to row 88 with a foot to the right there, odd ones hang down to row 112 with a foot
    // at the bottom. Their runs are longer than s / 2, so the working copy keeps them, each a blob of its
    // own once the bare line pieces between them are gone. Each round paints the piece under the last foot
    // and joins one more tick; the twelfth round finds the same box and ends.
    std::vector<TBox> ink;
    for (int k = 0; k < 12; ++k) {
        const int x = 200 + 2 * k;
        ink.push_back(k % 2 == 0 ? TBox{x, 88, 1, 14} : TBox{x, 99, 1, 14});
        ink.push_back(TBox{x + 1, k % 2 == 0 ? 88 : 112, 1, 1});
    }
    CPassPage page({TestStave()}, ink);
    CAnsweringLibrary net(119, 0.3f);
    CSymbolClassifierPass pass(&net.library);
    page.Prepare(pass);
    pass.Run(std::vector<TBox>{{198, 85, 6, 6}});
    EXPECT_EQ(pass.GetRefinedBoxes(), (std::vector<TBox>{{200, 88, 24, 25}}));
}

TEST(SymbolClassifierPass, SizeTestBounds) {
    // s = 11 with the lines 40 apart (H = 160): a box is classified when 5 < width < 60 and
    // 5 < height < 110. Symbols stand below the stave, clear of its lines.
    TStave stave = LevelStave(50, 550, 20, 40);
    stave.spacing = 11;
    CAnsweringLibrary net(119, 0.3f); // never sure
    struct Case {
        int width, height;
        bool classified;
    };
    for (const Case c :
         {Case{5, 20, false}, Case{6, 20, true}, Case{20, 5, false}, Case{20, 6, true}, Case{60, 20, false},
          Case{59, 20, true}, Case{20, 110, false}, Case{20, 109, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const TBox symbol{300, 200, c.width, c.height};
        CPassPage page({stave}, {symbol});
        CSymbolClassifierPass pass(&net.library);
        page.Prepare(pass);
        pass.Run(std::vector<TBox>{symbol});
        EXPECT_EQ(pass.GetRefinedBoxes(), (std::vector<TBox>{symbol}));
        EXPECT_EQ(AnsweredBoxes(pass).size(), c.classified ? 1u : 0u);
    }
}

TEST(SymbolClassifierPass, APageWithoutStavesSetsEverythingAside) {
    CPassPage page({}, {});
    CAnsweringLibrary net(114, 0.9f);
    CSymbolClassifierPass pass(&net.library);
    page.Prepare(pass);
    pass.Run(std::vector<TBox>{kSquare});
    EXPECT_EQ(pass.GetSetAsideBoxes().size(), 1u);
    EXPECT_TRUE(AnsweredBoxes(pass).empty());
    pass.Apply();
    EXPECT_EQ(page.hub.GetRestManager().GetCount(), 0);
}

TEST(SymbolClassifierPass, TheNetsMarginDecidesWhetherARestIsEntered) {
    // A quarter rest drawn inside the stave (s = 20), answered as class 114 by the library.
    const TBox quarter{300, 105, 12, 31};
    for (const float margin : {0.49f, 0.5f}) {
        SCOPED_TRACE(margin);
        CPassPage page({TestStave()}, {quarter});
        CAnsweringLibrary net(114, margin);
        CSymbolClassifierPass pass(&net.library);
        page.Prepare(pass);
        pass.Run(std::vector<TBox>{quarter});
        ASSERT_EQ(AnsweredBoxes(pass), (std::vector<TBox>{quarter}));
        pass.Apply();
        const CLocMgrRest& rests = page.hub.GetRestManager();
        ASSERT_EQ(rests.GetCount(), margin >= 0.5f ? 1 : 0);
        if (rests.GetCount() == 1) {
            EXPECT_EQ(rests.GetRest(0).value, 4);
            EXPECT_EQ(rests.GetRest(0).left, quarter.x);
        }
    }
}

TEST(SymbolClassifierPass, MarginsAndClassesDecideWhatIsEntered) {
    // A quarter rest 12 x 31 inside the stave (s = 20); the margin must be at least 0.5.
    const TBox quarter{300, 105, 12, 31};
    struct Case {
        int classId;
        float margin;
        TBox box;
        int restKind; // 0: nothing entered
    };
    for (const Case c : {
             Case{114, 0.49f, quarter, 0},
             Case{114, 0.5f, quarter, 4},
             Case{114, 0.5f, {300, 105, 12, 30}, 0}, // not taller than 1.5 s
             Case{114, 0.5f, {300, 105, 10, 31}, 0}, // not wider than s / 2
             Case{114, 0.5f, {300, 89, 12, 31}, 0},  // top above line 0 - s / 2
             Case{115, 0.5f, {300, 105, 10, 31}, 5}, // any width
             Case{116, 0.9f, {300, 100, 12, 40}, 0}, // no more than 2 s
             Case{116, 0.9f, {300, 100, 12, 41}, 6},
             Case{117, 0.9f, {300, 100, 12, 80}, 7}, // the stave's band exactly
             Case{118, 0.9f, {300, 99, 12, 81}, 0},  // one row above the top line
             Case{119, 0.9f, {300, 100, 12, 81}, 0}, // one row below the bottom line
             Case{119, 0.9f, {300, 120, 12, 41}, 9},
             Case{128, 1.0f, quarter, 0}, // no entry for the class
             Case{0, 0.0f, quarter, 0},
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.classId << " " << c.margin << " " << c.box.y << "+" << c.box.height);
        CAppliedAnswer applied(c.classId, c.margin, c.box);
        EXPECT_EQ(applied.pass.GetSureResults().size(), c.margin >= 0.5f ? 1u : 0u);
        const CLocMgrRest& rests = applied.page.hub.GetRestManager();
        ASSERT_EQ(rests.GetCount(), c.restKind != 0 ? 1 : 0);
        if (c.restKind != 0) {
            EXPECT_EQ(rests.GetRest(0).value, c.restKind);
            EXPECT_EQ(rests.GetRest(0).stave, 0);
            EXPECT_EQ(rests.GetRest(0).left, c.box.x);
            EXPECT_EQ(rests.GetRest(0).bottom, c.box.y + c.box.height);
        }
    }
}

TEST(SymbolClassifierPass, BlockRestsLieMostlyBetweenLinesOneAndTwo) {
    // Lines 1 and 2 at rows 120 and 140; the band holds rows 120 to 140.
    struct Case {
        TBox box;
        int restKind; // 0: nothing entered
    };
    for (const Case c : {
             Case{{300, 117, 16, 10}, 0}, // 7 of 10 rows in the band: 0.7 in single precision is below 0.7
             Case{{300, 118, 16, 10}, 2}, // 8 rows: hangs from line 1, a whole rest
             Case{{300, 133, 16, 10}, 3}, // 8 rows: rests on line 2, a half rest
             Case{{300, 126, 16, 10}, 3}, // top 6 below line 1, bottom row 5 above line 2
             Case{{300, 125, 16, 10}, 2}, // 5 below line 1, 6 above line 2
             Case{{300, 125, 16, 11}, 3}, // 5 and 5: a half rest
             Case{{300, 125, 10, 10}, 0}, // not wider than tall
             Case{{300, 120, 30, 21}, 0}, // taller than s
             Case{{300, 125, 41, 10}, 0}, // wider than 2 s
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.box.x << "," << c.box.y << " " << c.box.width << "x" << c.box.height);
        for (const int classId : {112, 113}) {
            CAppliedAnswer applied(classId, 0.9f, c.box);
            const CLocMgrRest& rests = applied.page.hub.GetRestManager();
            ASSERT_EQ(rests.GetCount(), c.restKind != 0 ? 1 : 0);
            if (c.restKind != 0) {
                EXPECT_EQ(rests.GetRest(0).value, c.restKind);
            }
        }
    }
    // A stave of four lines has no block rests.
    TStave four = TestStave();
    for (TStaveLines& section : four.sections)
        section.lineCount = 4;
    CAppliedAnswer applied(112, 0.9f, {300, 118, 16, 10}, {four});
    EXPECT_EQ(applied.page.hub.GetRestManager().GetCount(), 0);
}

TEST(SymbolClassifierPass, PedalMarksBelowTheStaveGoToThePedalLists) {
    struct Case {
        int classId;
        TBox box;
        int ped, star;
    };
    for (const Case c : {
             Case{158, {300, 190, 40, 30}, 1, 0}, Case{159, {300, 190, 40, 30}, 0, 1},
             Case{158, {300, 20, 40, 30}, 0, 0},  // above the stave
             Case{158, {300, 180, 40, 30}, 0, 0}, // its top on the bottom line
             Case{159, {300, 190, 80, 30}, 0, 0}, // as wide as the stave is high
             Case{159, {300, 190, 40, 20}, 0, 0}, // no taller than s
         }) {
        SCOPED_TRACE(testing::Message() << c.classId << " at " << c.box.y);
        CAppliedAnswer applied(c.classId, 0.9f, c.box);
        EXPECT_EQ(applied.page.hub.GetPedalPed().GetCount(), c.ped);
        EXPECT_EQ(applied.page.hub.GetPedalStar().GetCount(), c.star);
        for (const CLocMgr* marks : {static_cast<const CLocMgr*>(&applied.page.hub.GetPedalPed()),
                                     static_cast<const CLocMgr*>(&applied.page.hub.GetPedalStar())})
            if (marks->GetCount() == 1) {
                EXPECT_EQ(marks->GetItem(0).top, c.box.y);
            }
    }
}

TEST(SymbolClassifierPass, AccidentalsGoOntoTheHeadTheyStandBefore) {
    // A down stem at x 300 with one head right of it on the middle line (row 140, position 132): the head's
    // box runs from column 303 to 317, its centre at 310.5.
    const auto addHead = [](CLocPageHub& hub, int accidental) -> CLocNote& {
        CLocStave& stave = *hub.GetStave(0);
        const int n = stave.InsertStemBox(TShortRect{300, 100, 302, 200});
        CLocNote note;
        note.Init(&hub);
        note.position = 132;
        note.headBox = TShortRect{303, 131, 318, 149};
        note.accidental = accidental;
        stave.GetStem(n).AppendNote(note, true);
        return stave.GetStem(n).GetNote(0);
    };
    struct Case {
        int classId;
        TBox box;
        int existing;
        int expected;
    };
    for (const Case c : {
             Case{120, {280, 125, 12, 31}, CLocNote::kNoAccidental, 128}, // middle row 140
             Case{124, {280, 125, 12, 31}, CLocNote::kNoAccidental, 192},
             Case{122, {280, 125, 12, 31}, CLocNote::kNoAccidental, 8},
             Case{120, {280, 125, 12, 31}, 32, 32},                      // the head keeps its accidental
             Case{121, {280, 120, 11, 30}, CLocNote::kNoAccidental, 32}, // row 120 + 20 - 1 = 139
             Case{123, {280, 120, 11, 30}, CLocNote::kNoAccidental, 48},
             Case{121, {280, 120, 10, 30}, CLocNote::kNoAccidental, CLocNote::kNoAccidental}, // s / 2 wide
             Case{120, {280, 105, 12, 31}, CLocNote::kNoAccidental, CLocNote::kNoAccidental}, // row 120
             Case{120, {220, 125, 12, 31}, CLocNote::kNoAccidental, CLocNote::kNoAccidental}, // 3 s away
             // A sign must end three quarters of a spacing (15) left of the head's centre, else it is a piece
             // of the head: one whose last column is 294 is kept, one reaching column 295 is not.
             Case{124, {283, 131, 12, 18}, CLocNote::kNoAccidental, 192},
             Case{124, {284, 131, 12, 18}, CLocNote::kNoAccidental, CLocNote::kNoAccidental},
             Case{122, {285, 125, 12, 31}, CLocNote::kNoAccidental, CLocNote::kNoAccidental},
         }) {
        SCOPED_TRACE(testing::Message() << c.classId << " at " << c.box.x << "," << c.box.y);
        CPassPage page({TestStave()}, {});
        CLocNote& head = addHead(page.hub, c.existing);
        CScriptedPass pass;
        pass.classId = c.classId;
        pass.answerBox = c.box;
        page.Prepare(pass);
        pass.Run(std::vector<TBox>{kSquare});
        pass.Apply();
        EXPECT_EQ(head.accidental, c.expected);
        if (c.expected != c.existing) {
            EXPECT_EQ(head.accidentalBox, ShortRectFromBox(c.box));
        }
    }
}

TEST(SymbolClassifierPass, AnUnloadedNetEntersNothing) {
    // The library's nets are not loaded: every answer is class 0 with margin 0.
    sagacor::Sagacor library;
    CPassPage page({TestStave()}, {});
    CSymbolClassifierPass pass(&library);
    page.Prepare(pass);
    pass.Run(std::vector<TBox>{kSquare});
    ASSERT_EQ(pass.GetUnsureResults().size(), 1u);
    EXPECT_EQ(pass.GetUnsureResults()[0]->classId, 0);
    EXPECT_TRUE(pass.GetSureResults().empty());
    pass.Apply();
    EXPECT_EQ(page.hub.GetRestManager().GetCount(), 0);
}
