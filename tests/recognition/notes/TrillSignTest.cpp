// The trill sign test on a drawn "tr" with its tail above a stave: the steps that refuse a candidate, the
// proportions and ink rules, the trill net's square, the trill manager's duplicate rule and the trill line
// of the page result.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocTrillTest.h"
#include "score/model/DocumentContext.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/StraightStave.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

constexpr int kTrillNet = 7; // the trill net's index in the classifier library

// A page 400 wide with a stave whose top line lies at row 100 (spacing 20, bottom line at 180), and the blob
// finder over it (ink 0).
struct TTrillPage {
    explicit TTrillPage(int height = 300) : drawn(400, height, 100) {}

    // The letters t and r and the wavy tail, 34 x 24 pixels from (x, y).
    void DrawTrill(int x, int y) {
        drawn.Fill(x + 4, y, x + 8, y + 24);       // the t's stem
        drawn.Fill(x, y + 6, x + 14, y + 9);       // its cross stroke
        drawn.Fill(x + 16, y + 8, x + 19, y + 24); // the r's stem
        drawn.Fill(x + 16, y + 8, x + 26, y + 11); // its arm
        drawn.Fill(x + 28, y + 8, x + 34, y + 14); // the tail
    }
    void Build() {
        drawn.Build();
        const TInkPage& ink = drawn.ink;
        grey.assign(ink.ink.size(), 255);
        for (size_t i = 0; i < ink.ink.size(); ++i)
            if (ink.ink[i] != 0)
                grey[i] = 0;
        finder = std::make_unique<CBlobFinder>(TGreyImage{grey.data(), ink.width, ink.height});
        drawn.hub.SetBlobFinder(finder.get());
    }
    // Runs the test with an unloaded library that records what the trill net is asked.
    TTrillResult TestRecording(const TBox& candidate, std::vector<sagacor::ClassifyCall>& calls) {
        sagacor::Sagacor library(nullptr, 1);
        library.SetCallRecord(&calls);
        drawn.hub.SetClassifier(&library);
        CLocTrillTest test(drawn.hub);
        const TTrillResult result = test.Test(candidate);
        drawn.hub.SetClassifier(nullptr);
        return result;
    }

    TDrawnStavePage drawn;
    std::vector<uint8_t> grey;
    std::unique_ptr<CBlobFinder> finder;
};

// The candidate the dispatcher cuts around a trill drawn at (96, 50).
constexpr TBox kCandidate{94, 48, 40, 28};

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

} // namespace

TEST(TrillSign, TheJoinedLettersReachTheTrillNetAsASquare) {
    TTrillPage page;
    page.DrawTrill(96, 50);
    page.Build();
    std::vector<sagacor::ClassifyCall> calls;
    // The net is not loaded: the test refuses, but the net was asked about the square of twice the joined
    // box's larger side around its centre.
    EXPECT_EQ(page.TestRecording(kCandidate, calls).classId, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 78);
    EXPECT_EQ(calls[0].y, 27);
    EXPECT_EQ(calls[0].width, 68);
    EXPECT_EQ(calls[0].height, 68);

    sagacor::Sagacor library(nullptr, 1);
    const std::vector<float> table =
        net_test_tables::MakeConstantAnswerTable(library.GetNet(kTrillNet), CLocTrillTest::kTrillClass, 0.9f);
    library.GetNet(kTrillNet).SetTable(table);
    library.LoadNets();
    library.SetImage(std::make_shared<sagacor::Image>(400u, 300u, 1u, 1u, 255));
    page.drawn.hub.SetClassifier(&library);
    const TTrillResult result = CLocTrillTest(page.drawn.hub).Test(kCandidate);
    page.drawn.hub.SetClassifier(nullptr);
    EXPECT_EQ(result.classId, CLocTrillTest::kTrillClass);
    EXPECT_EQ(result.box, (TBox{96, 50, 34, 24}));
}

TEST(TrillSign, CandidatesOnOrBelowTheStavesAreRefusedBeforeTheNet) {
    TTrillPage page;
    page.DrawTrill(96, 50);
    page.DrawTrill(96, 220); // below the bottom line, 180
    page.Build();
    struct Case {
        const char* name;
        TBox candidate;
    };
    const Case cases[] = {
        {"reaching into the stave", {94, 48, 40, 60}},
        {"below the last stave", {94, 218, 40, 28}},
        {"outside the page", {380, 48, 40, 28}},
        {"a white candidate", {200, 20, 40, 28}},
    };
    for (const Case& c : cases) {
        std::vector<sagacor::ClassifyCall> calls;
        const TTrillResult result = page.TestRecording(c.candidate, calls);
        EXPECT_EQ(result.classId, 0) << c.name;
        EXPECT_TRUE(result.box.IsEmpty()) << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
    }
    // Without a blob finder nothing is found either.
    page.drawn.hub.SetBlobFinder(nullptr);
    std::vector<sagacor::ClassifyCall> calls;
    page.TestRecording(kCandidate, calls);
    EXPECT_TRUE(calls.empty());
}

TEST(TrillSign, AFirstLetterShorterThanASpacingIsRefused) {
    // The t is 24 rows tall.
    for (const auto& [spacing, asked] : {std::pair{24, true}, std::pair{25, false}}) {
        TTrillPage page;
        page.drawn.stave.spacing = spacing;
        page.DrawTrill(96, 50);
        page.Build();
        std::vector<sagacor::ClassifyCall> calls;
        page.TestRecording(kCandidate, calls);
        EXPECT_EQ(calls.size(), asked ? 1u : 0u) << spacing;
    }
}

TEST(TrillSign, ProportionsPassFrom800To1500PerMille) {
    TTrillPage page;
    page.Build();
    const CLocTrillTest test(page.drawn.hub);
    struct Case {
        int width, height;
        bool passes;
    };
    // Spacing 20: at least 15 wide.
    const Case cases[] = {
        {16, 20, true}, {30, 20, true},  {799, 1000, false}, {1501, 1000, false},
        {15, 18, true}, {14, 16, false}, {0, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test.CheckProportions(TBox{10, 10, c.width, c.height}, 20), c.passes)
            << c.width << " x " << c.height;
}

TEST(TrillSign, TheInkRulesOfTheJoinedBox) {
    TTrillPage page;
    // Box (200, 20, 20, 40): its top-left corner is (200, 20, 10, 10), 100 pixels.
    page.drawn.Fill(200, 20, 210, 21); // 10 pixels: 100 per mille
    page.drawn.Fill(250, 20, 259, 21); // 9 pixels in the corner of the box at 250
    // A box heavy on its right: more ink in the right half and the right third.
    page.drawn.Fill(315, 20, 320, 60);
    // A box heavy at its bottom with a light middle.
    page.drawn.Fill(200, 260, 220, 270);
    page.Build();
    const CLocTrillTest test(page.drawn.hub);
    EXPECT_FALSE(test.IsTopLeftEmpty(TBox{200, 20, 20, 40}));
    EXPECT_TRUE(test.IsTopLeftEmpty(TBox{250, 20, 20, 40}));
    EXPECT_TRUE(test.IsTopLeftEmpty(TBox{200, 20, 1, 40})) << "a corner without pixels";
    EXPECT_FALSE(test.CheckHalves(TBox{300, 20, 20, 40}));
    EXPECT_FALSE(test.CheckColumnThirds(TBox{300, 20, 20, 40}));
    EXPECT_TRUE(test.CheckHalves(TBox{300, 20, 1, 40})) << "a box one column wide has no halves";
    EXPECT_FALSE(test.CheckRowThirds(TBox{200, 240, 20, 30}));
    EXPECT_TRUE(test.CheckRowThirds(TBox{200, 20, 20, 2})) << "a box two rows high has no thirds";
}

TEST(TrillSign, TheStaveBelowOrElseTheNearestGivesTheSpacing) {
    TTrillPage page(450);
    page.Build();
    TStave lower;
    FillStraightStave(lower, 260, 20, 380);
    page.drawn.hub.InitStaveParams(1, lower, 16, 18, 7);
    const CLocTrillTest test(page.drawn.hub);
    struct Case {
        const char* name;
        TBox box;
        int stave;
    };
    const Case cases[] = {
        {"above the upper stave", {100, 50, 20, 20}, 0},
        {"between the staves", {100, 200, 20, 20}, 1},
        {"beside the lower stave, past its end", {385, 300, 10, 10}, 1},
        {"beside the upper stave's lines: the lower one lies below", {385, 120, 10, 10}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test.FindStaveBelow(c.box), page.drawn.hub.GetStave(c.stave)) << c.name;
}

TEST(TrillSign, ATrillFiledTwiceOnOnePlaceIsFiledOnce) {
    CLocMgrTrill trills(nullptr);
    EXPECT_TRUE(trills.AddTrill(0, TBox{96, 50, 34, 24}));
    EXPECT_FALSE(trills.AddTrill(0, TBox{96, 50, 34, 24}));
    EXPECT_FALSE(trills.AddTrill(0, TBox{120, 60, 20, 20})) << "overlapping the first";
    EXPECT_TRUE(trills.AddTrill(0, TBox{130, 50, 34, 24})) << "beside it";
    EXPECT_TRUE(trills.AddTrill(1, TBox{96, 50, 34, 24})) << "on another stave";
    EXPECT_FALSE(trills.AddTrill(0, TBox{})) << "an empty box";
    ASSERT_EQ(trills.GetCount(), 3);
    const CLocMgr::TLocMgrData& item = trills.GetItem(0);
    EXPECT_EQ(item.right, 130);
    EXPECT_EQ(item.bottom, 74);
}

TEST(TrillSign, ATrillLineSpansTheMeasuresUnderItsEdges) {
    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecogPageResult result(&score, 0);
    result.CreatePart();
    CPageTemplate pageTemplate;
    pageTemplate.SetSizeFromPixels(2550, 3300, 300);
    result.StartPage(nullptr, 1, pageTemplate, 300);
    TStaveTable table;
    FillStraightStave(table.staves[0], 300);
    table.staveCount = 1;
    result.BuildMeasures(table);
    ASSERT_TRUE(result.SelectStaveByNumber(0, 0));
    result.InsertBarline(0, 1100, -1);
    CSystemManager* grid = result.GetPart()->GetSystemManager();
    ASSERT_EQ(grid->GetSystemCount(), 2);

    CTrillChunkData* trill = result.InsertTrill(0, TPixelRect{1000, 250, 1300, 270});
    ASSERT_NE(trill, nullptr);
    ASSERT_NE(trill->GetStart(), nullptr);
    ASSERT_NE(trill->GetEnd(), nullptr);
    EXPECT_EQ(trill->GetStart()->GetMeasure(), grid->GetSystem(0)->GetMeasure(0));
    EXPECT_EQ(trill->GetEnd()->GetMeasure(), grid->GetSystem(1)->GetMeasure(0));
    EXPECT_EQ(trill->GetStart()->GetTag(), MakeTag("tri["));
    EXPECT_EQ(trill->GetEnd()->GetTag(), MakeTag("tri]"));
    // Row 260 is 8 steps above the middle line (row 340), with the anchor bit.
    EXPECT_EQ(trill->GetBasePitch(), 0x8800C00);
    // Inside one measure both markers share it.
    CTrillChunkData* short_ = result.InsertTrill(0, TPixelRect{1200, 250, 1300, 270});
    ASSERT_NE(short_, nullptr);
    EXPECT_EQ(short_->GetStart()->GetMeasure(), short_->GetEnd()->GetMeasure());
    EXPECT_LT(short_->GetStart()->GetPosition(), short_->GetEnd()->GetPosition());
    // Without a stave under the cursor nothing is made.
    result.ResetCursor(0);
    EXPECT_EQ(result.InsertTrill(0, TPixelRect{1000, 250, 1300, 270}), nullptr);
}
