#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "recognition/engine/StaveTable.h"
#include "recognition/notes/RestRecognizer.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

// A drawn page with one stave (spacing 20, lines two rows thick from row `top` on, every 20 rows) and a rest
// recogniser over it.
struct TRestPage {
    explicit TRestPage(int width = 600, int height = 320, int top = 100)
        : page(width, height, top), scratch(size_t(width)) {
        staves.staveCount = 1;
    }
    void Build() {
        page.Build();
        staves.staves[0] = page.stave;
        recognizer = std::make_unique<CRestRecognizer>(page.hub, *page.hub.GetRleImage(), staves, scratch);
    }
    int Recognize(TPixelRect& rect, int* confidence = nullptr, int stave = 0) {
        int code = -1, conf = -1;
        recognizer->Recognize(rect, stave, code, conf);
        if (confidence != nullptr)
            *confidence = conf;
        return code;
    }
    // A slanted stroke w pixels wide from (x0, y0) down to (x1, y1).
    void Stroke(int x0, int y0, int x1, int y1, int w) {
        for (int y = y0; y <= y1; ++y) {
            const int x = x0 + int(std::lround(double(x1 - x0) * (y - y0) / std::max(1, y1 - y0)));
            page.Fill(x, y, x + w, y + 1);
        }
    }
    // A flag ball, 12 x 12 with cut corners, and its flag reaching right to the stem.
    void Ball(int left, int top, int flagRight) {
        page.Fill(left + 1, top, left + 11, top + 12);
        page.Fill(left, top + 1, left + 12, top + 11);
        page.Fill(left + 10, top + 8, flagRight, top + 11);
    }
    // The rests as the tests draw them, each with its candidate box; dx, dy move them.
    TPixelRect Eighth(int dx, int dy) {
        Ball(300 + dx, 40 + dy, 320 + dx);
        Stroke(318 + dx, 44 + dy, 308 + dx, 76 + dy, 4);
        return {298 + dx, 38 + dy, 324 + dx, 78 + dy};
    }
    TPixelRect Sixteenth(int dx, int dy) {
        Ball(300 + dx, 40 + dy, 318 + dx);
        Ball(296 + dx, 60 + dy, 314 + dx);
        Stroke(316 + dx, 40 + dy, 304 + dx, 96 + dy, 4);
        return {294 + dx, 38 + dy, 322 + dx, 98 + dy};
    }
    TPixelRect ThirtySecond(int dx, int dy) {
        Ball(300 + dx, 20 + dy, 320 + dx);
        Ball(297 + dx, 40 + dy, 317 + dx);
        Ball(294 + dx, 60 + dy, 314 + dx);
        Stroke(318 + dx, 20 + dy, 302 + dx, 98 + dy, 4);
        return {290 + dx, 18 + dy, 324 + dx, 100 + dy};
    }
    TPixelRect Quarter(int dx, int dy) {
        Stroke(303 + dx, 30 + dy, 312 + dx, 44 + dy, 5);
        Stroke(313 + dx, 45 + dy, 303 + dx, 60 + dy, 7);
        Stroke(303 + dx, 61 + dy, 312 + dx, 70 + dy, 5);
        page.Fill(302 + dx, 70 + dy, 314 + dx, 74 + dy);
        Stroke(302 + dx, 74 + dy, 307 + dx, 86 + dy, 4);
        return {298 + dx, 28 + dy, 320 + dx, 90 + dy};
    }

    TDrawnStavePage page;
    TStaveTable staves;
    std::vector<int16_t> scratch;
    std::unique_ptr<CRestRecognizer> recognizer;
};

// Four flag and quarter rests side by side above a stave placed low on the page.
struct TFourRests : TRestPage {
    TFourRests() : TRestPage(900, 400, 200) {
        boxes = {Eighth(0, 60), Sixteenth(150, 60), ThirtySecond(300, 60), Quarter(450, 60)};
        Build();
    }
    std::vector<TPixelRect> boxes;
};

TEST(RestShapes, DrawnFlagAndQuarterRestsGetTheirCodes) {
    TFourRests page;
    const int expected[] = {5, 6, 7, 4};
    for (size_t i = 0; i < page.boxes.size(); ++i) {
        SCOPED_TRACE(i);
        TPixelRect rect = page.boxes[i];
        int confidence = 0;
        EXPECT_EQ(page.Recognize(rect, &confidence), expected[i]);
        EXPECT_GT(confidence, 83);
        // The caller's box becomes the fitted box, which lies inside the candidate.
        EXPECT_NE(rect, page.boxes[i]);
        EXPECT_GE(rect.left, page.boxes[i].left);
        EXPECT_LE(rect.right, page.boxes[i].right);
        const CRestRecognizer& r = *page.recognizer;
        if (expected[i] == 5) { // an eighth rest is never tried as a sixteenth
            EXPECT_EQ(r.GetSixteenthMeasures().score, 0.0);
        }
        if (expected[i] == 6) { // the thirty-second test only runs after the sixteenth refused
            EXPECT_EQ(r.GetThirtySecondMeasures().score, 0.0);
            EXPECT_FALSE(r.GetUpperBall().IsEmpty());
            EXPECT_FALSE(r.GetLowerBall().IsEmpty());
        }
        if (expected[i] == 7) {
            EXPECT_GT(r.GetThirtySecondMeasures().score, 0.88);
        }
    }
}

TEST(RestShapes, CandidatesGiveTheSameAnswersInEitherOrder) {
    TFourRests page;
    struct TAnswer {
        int code;
        int confidence;
        TPixelRect rect;
    };
    auto run = [&](size_t i) {
        TAnswer a{0, 0, page.boxes[i]};
        a.code = page.Recognize(a.rect, &a.confidence);
        return a;
    };
    std::vector<TAnswer> forward, backward(page.boxes.size());
    for (size_t i = 0; i < page.boxes.size(); ++i)
        forward.push_back(run(i));
    for (size_t i = page.boxes.size(); i-- > 0;)
        backward[i] = run(i);
    for (size_t i = 0; i < page.boxes.size(); ++i) {
        EXPECT_EQ(forward[i].code, backward[i].code) << i;
        EXPECT_EQ(forward[i].confidence, backward[i].confidence) << i;
        EXPECT_EQ(forward[i].rect, backward[i].rect) << i;
    }
}

TEST(RestRecognizer, ACandidateMoreThanFourSpacingsOffTheStaveIsRefused) {
    // Stave top line at row 200: the eighth rest's fitted bottom lies above 200 - 80 in the first case only.
    for (const auto& [dy, code] : {std::pair{0, 0}, std::pair{80, 5}}) {
        TRestPage page(600, 400, 200);
        TPixelRect rect = page.Eighth(0, dy);
        page.Build();
        EXPECT_EQ(page.Recognize(rect), code) << dy;
    }
}

TEST(RestShapes, AThinVerticalStrokeIsNeverAQuarterRest) {
    TRestPage page;
    page.page.Fill(300, 30, 304, 90);
    page.Build();
    TPixelRect rect{296, 28, 308, 92};
    ASSERT_TRUE(page.recognizer->Prepare(rect, 0));
    EXPECT_DOUBLE_EQ(page.recognizer->MeasureVerticalStroke(rect), 3.0); // 60 rows of a 4-pixel stroke
    EXPECT_EQ(page.Recognize(rect), 0);
    // The drawn quarter rest's strokes are slanted: none stays thin and upright for a spacing.
    TRestPage quarter;
    TPixelRect box = quarter.Quarter(0, 0);
    quarter.Build();
    EXPECT_EQ(quarter.Recognize(box), 4);
    EXPECT_LT(quarter.recognizer->GetQuarterExtras().verticalStroke, 1.0);
}

TEST(RestShapes, SixteenthBallsOfVeryDifferentWidthsAreRefused) {
    TRestPage page;
    page.Ball(300, 40, 318);
    page.page.Fill(302, 61, 307, 71); // a lower ball five pixels wide, with its flag
    page.page.Fill(302, 68, 314, 71);
    page.Stroke(316, 40, 304, 96, 4);
    page.Build();
    TPixelRect rect{294, 38, 322, 98};
    EXPECT_NE(page.Recognize(rect), 6);
    EXPECT_EQ(page.recognizer->GetSixteenthMeasures().score, 0.0); // refused before scoring
}

TEST(RestShapes, AOnePixelWideCandidateIsNeverRough) {
    TRestPage page;
    page.page.Fill(300, 30, 301, 90);
    page.page.Fill(310, 30, 330, 50); // a step of 20 rows between two columns is rough
    page.Build();
    ASSERT_TRUE(page.recognizer->Prepare({300, 30, 301, 90}, 0));
    EXPECT_FALSE(page.recognizer->IsProfileRough({300, 30, 301, 90}));
    EXPECT_TRUE(page.recognizer->IsProfileRough({308, 30, 316, 90}));
    TPixelRect rect{300, 30, 301, 90};
    EXPECT_EQ(page.Recognize(rect), 0);
}

TEST(BlockRests, PlacedByTheirMiddleOrByTouchingLines) {
    struct TCase {
        const char* name;
        TPixelRect block;
        int code;
        bool hangs, sits;
    };
    const TCase cases[] = {
        {"hangs below the second line", {200, 122, 230, 132}, 2, true, false},
        {"sits on the middle line", {200, 130, 230, 140}, 3, false, true},
        // Between the fourth and the bottom line, both edges touched and the middle far from both lines.
        {"between two lines", {200, 162, 230, 180}, 0, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRestPage page;
        page.page.Fill(c.block.left, c.block.top, c.block.right, c.block.bottom);
        page.Build();
        TPixelRect rect = c.block;
        EXPECT_EQ(page.Recognize(rect), c.code);
        if (c.code != 0) {
            EXPECT_EQ(rect, c.block); // a block rest leaves the caller's box alone
        }
        ASSERT_TRUE(page.recognizer->Prepare(c.block, 0));
        EXPECT_EQ(page.recognizer->TestBlockRest(c.block), c.code != 0);
        EXPECT_EQ(page.recognizer->Hangs(), c.hangs);
        EXPECT_EQ(page.recognizer->Sits(), c.sits);
    }
}

TEST(BlockRests, ABoxTallerThanFiveSpacingsIsNeverABlockRest) {
    TRestPage page;
    page.Build();
    // Both boxes have their middle at row 127, just below the second line; only the first is placed.
    for (const auto& [top, bottom, placed] : {std::tuple{77, 177, true}, std::tuple{77, 178, false}}) {
        ASSERT_TRUE(page.recognizer->Prepare({200, top, 230, bottom}, 0));
        EXPECT_FALSE(page.recognizer->TestBlockRest({200, top, 230, bottom}));
        EXPECT_EQ(page.recognizer->Hangs(), placed) << bottom;
    }
}

TEST(RestRecognizer, BadStavesAndBoxesAreRefusedSafely) {
    TRestPage page(300, 240);
    page.page.Fill(0, 20, 12, 60);      // ink at the left edge
    page.page.Fill(288, 200, 300, 240); // and in the bottom right corner
    page.Build();
    const TPixelRect boxes[] = {{0, 18, 14, 62},          {286, 198, 300, 240},    {-50, -50, 20, 70},
                                {250, 180, 20000, 20000}, {-20000, 0, 20000, 240}, {10, 10, 10, 10},
                                {100, 150, 101, 190}};
    for (const TPixelRect& box : boxes) {
        TPixelRect rect = box;
        int confidence = -1;
        const int code = page.Recognize(rect, &confidence);
        EXPECT_GE(code, 0);
        EXPECT_GE(rect.left, code == 0 ? box.left : 0);
        EXPECT_LE(rect.right, code == 0 ? box.right : 300);
    }
    for (int stave : {-1, 36, 1}) { // stave 1 has no spacing
        TPixelRect rect{0, 18, 14, 62};
        EXPECT_EQ(page.Recognize(rect, nullptr, stave), 0) << stave;
        EXPECT_EQ(rect, (TPixelRect{0, 18, 14, 62}));
    }
}

TEST(RestsNet, ClassesBecomeRestCodes) {
    TRestPage page;
    page.page.Fill(200, 122, 230, 132); // a whole rest hanging from the second line
    page.page.Fill(300, 130, 330, 140); // a half rest on the middle line
    page.Build();
    CRestRecognizer& r = *page.recognizer;
    const CLocStave& stave = page.page.Stave();
    struct TCase {
        int classId;
        TBox box;
        int code;
        int classAfter; // 0: the all-zero record
    };
    const TCase cases[] = {
        {171, {200, 50, 20, 30}, 15, 0},
        {0, {200, 50, 20, 30}, 15, 0},
        {115, {200, 50, 20, 30}, 5, 115},
        {200, {200, 50, 20, 30}, 5, 200},
        {116, {200, 50, 20, 30}, 6, 116},
        {117, {200, 50, 20, 30}, 7, 117},
        {195, {200, 50, 20, 30}, 4, 195},
        // Block rests above the stave (top line at row 100): within two spacings of it a half rest.
        {194, {400, 75, 30, 10}, 3, 113},
        {194, {400, 40, 30, 10}, 2, 112},
        // Inside the stave, the ink between the block and its lines decides.
        {194, {200, 122, 30, 10}, 2, 112},
        {194, {300, 130, 30, 10}, 3, 113},
        // A block taller than a spacing (a missed filled head) is no rest; one spacing high still is.
        {194, {300, 123, 22, 21}, 15, 0},
        {194, {300, 122, 30, 20}, 3, 113},
        // A quarter rest cut short is stretched to 2.25 spacings (45 rows) keeping its top.
        {197, {200, 50, 20, 30}, 4, 114},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classId << " at y " << c.box.y);
        int code = 0;
        const sagacor::SymbolData record =
            r.InterpretRestsNetClass({1, 2, 3, 4, c.classId, 0.5f}, c.box, stave, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(record.classId, c.classAfter);
        if (c.classAfter == 0) {
            EXPECT_EQ(record.x + record.y + record.width + record.height, 0);
            EXPECT_EQ(record.margin, 0.0f);
        } else {
            EXPECT_EQ(record.x, c.box.x);
            EXPECT_EQ(record.y, c.box.y);
            EXPECT_EQ(record.height, c.classId == 197 ? 45 : c.box.height);
        }
    }
}

TEST(RestsNet, RefusedWithoutALoadedNetOrOutsideThePage) {
    TRestPage page;
    page.page.Fill(200, 122, 230, 132);
    page.Build();
    for (const TBox& box : {TBox{200, 122, 30, 10}, TBox{-5, 122, 30, 10}, TBox{590, 122, 30, 10}}) {
        int code = 0;
        const sagacor::SymbolData record = page.recognizer->ConfirmWithRestsNet(box, page.page.Stave(), code);
        EXPECT_EQ(code, 15);
        EXPECT_EQ(record.classId, 0);
        EXPECT_EQ(record.width, 0);
    }
}

TEST(StaveStartClearance, TheTestIsEvaluatedButClearsNoCandidate) {
    TRestPage page;
    page.Build();
    CLocPageHub& hub = page.page.hub;
    hub.GetClefManager().AddItem(0, TPixelRect{20, 90, 50, 190}, 1);
    hub.GetTimeSignManager().AddItem(0, TPixelRect{90, 100, 110, 180}, 0);
    CLocStaveStartClearance& clearance = hub.GetStaveStartClearance();
    EXPECT_FALSE(clearance.IsClearOfStaveStartItems({40, 120, 20, 20}, 0)); // shares columns with the clef
    EXPECT_FALSE(clearance.IsClearOfStaveStartItems({109, 120, 5, 20}, 0)); // with the time signature
    EXPECT_TRUE(clearance.IsClearOfStaveStartItems({50, 120, 40, 20}, 0));  // between them
    EXPECT_TRUE(clearance.IsClearOfStaveStartItems({40, 120, 20, 20}, 1));  // another stave's items
    for (const TBox& box : {TBox{50, 120, 40, 20}, TBox{40, 120, 20, 20}, TBox{-1, 0, 5, 5}})
        EXPECT_FALSE(clearance.IsCandidateClear(box, 0));
    EXPECT_FALSE(clearance.IsCandidateClear({50, 120, 40, 20}, 5));
    hub.CleanUpPage();
    EXPECT_TRUE(clearance.GetList().empty());
}

TEST(RestShapes, AQuarterScoredBetween70And83PercentIsScoredOnceMoreOnItsUntrimmedBox) {
    // The drawn quarter rest squeezed to a share of its height: too low a score ends at once, a middling
    // one is looked at a second time (and then refused), a full-height one is accepted at once.
    struct TCase {
        double share;
        int code;
        int passes;
    };
    for (const TCase& c : {TCase{0.5, 0, 1}, TCase{0.8, 0, 2}, TCase{1.0, 4, 1}}) {
        SCOPED_TRACE(c.share);
        TRestPage page;
        auto y = [&](int row) { return 30 + int((row - 30) * c.share); };
        page.Stroke(303, y(30), 312, y(44), 5);
        page.Stroke(313, y(45), 303, y(60), 7);
        page.Stroke(303, y(61), 312, y(70), 5);
        page.page.Fill(302, y(70), 314, y(74));
        page.Stroke(302, y(74), 307, y(86), 4);
        page.Build();
        TPixelRect rect{298, 28, 320, y(90)};
        int confidence = 0;
        EXPECT_EQ(page.Recognize(rect, &confidence), c.code);
        EXPECT_EQ(page.recognizer->GetQuarterPasses(), c.passes);
        if (c.passes == 2) {
            EXPECT_GE(confidence, 70);
            EXPECT_LE(confidence, 83);
        }
    }
}

} // namespace
