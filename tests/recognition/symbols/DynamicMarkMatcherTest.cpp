#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/BoxMoments.h"
#include "recognition/symbols/DynamicMarkMatcher.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/PedalMarks.h"
#include "score/model/PedalChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

constexpr int kPedalsNet = 17; // the pedal network's place in the library

// A drawn page with flat five-line staves of spacing 20 in its stave table, and a hub for the matcher. The
// lines are inked only when asked, so that a glyph may cross a stave's line without growing along it.
struct TMarkPage {
    TMarkPage(int width, int height) : draw(width, height), recognizer(notifier), hub(recognizer.GetHub()) {}

    void AddStave(int top, bool drawn) {
        TStave& stave = table.staves[size_t(table.staveCount++)];
        stave.spacing = 20;
        stave.leftEnd = 20;
        stave.rightEnd = draw.page.width - 20;
        stave.sectionCount = 2;
        for (int s = 0; s < 2; ++s) {
            TStaveLines& section = stave.sections[size_t(s)];
            section.x = s == 0 ? stave.leftEnd : stave.rightEnd;
            section.lineCount = 5;
            for (int i = 0; i < 5; ++i)
                section.y[size_t(i)] = top + 20 * i;
        }
        for (int i = 0; drawn && i < 5; ++i)
            Fill(stave.leftEnd, top + 20 * i, stave.rightEnd, top + 20 * i + 2);
    }
    // Inks [left, right) x [top, bottom).
    void Fill(int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                draw.page.ink[size_t(y) * size_t(draw.page.width) + size_t(x)] = 1;
    }
    const CRleImage& Rle() const { return draw.rle; }

    TDrawnRlePage draw;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TStaveTable table;
    std::vector<int16_t> buffer = std::vector<int16_t>(2048);
};

// What a stand-in recogniser answers: score for the boxes `accepts` takes (every box by default), -1 for
// the others; it keeps every box and feature set it was asked about.
struct TAnswer {
    int operator()(const TPixelRect& box, const TMarkFeatures& features) {
        boxes.push_back(box);
        asked.push_back(features);
        return !accepts || accepts(box) ? score : -1;
    }
    int score = -1;
    std::function<bool(const TPixelRect&)> accepts;
    std::vector<TPixelRect> boxes;
    std::vector<TMarkFeatures> asked;
};

class CAnsweringSymbol : public CSymbol {
public:
    CAnsweringSymbol() : CSymbol(nullptr, 0, {}) {}
    int Classify(const TPixelRect& box, int, const TMarkFeatures& features) override {
        return answer(box, features);
    }
    TAnswer answer;
};

class CAnsweringPed : public CPedalPed {
public:
    CAnsweringPed() : CPedalPed(nullptr) {}
    int ClassifyPed(const TPixelRect& box, int, const TMarkFeatures& features) override {
        return answer(box, features);
    }
    TAnswer answer;
};

class CAnsweringStar : public CPedalStar {
public:
    CAnsweringStar() : CPedalStar(nullptr) {}
    int Classify(const TPixelRect& box, int, const TMarkFeatures& features) override {
        return answer(box, features);
    }
    TAnswer answer;
};

// Stand-ins for the fifteen recognisers, in chain order.
struct TChain {
    CDynamicMarkMatcher::TRecognisers Recognisers() {
        CDynamicMarkMatcher::TRecognisers recognisers;
        for (size_t k = 0; k < dynamics.size(); ++k)
            recognisers.dynamics[k] = &dynamics[k];
        recognisers.ped = &ped;
        recognisers.star = &star;
        return recognisers;
    }
    std::array<CAnsweringSymbol, 13> dynamics;
    CAnsweringPed ped;
    CAnsweringStar star;
};

CDynamicMarkMatcher Matcher(TMarkPage& page, TChain& chain) {
    return CDynamicMarkMatcher(page.hub, page.Rle(), nullptr, page.table, page.buffer, chain.Recognisers());
}

TPixelRect PixelRect(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

// The page of the chain tests: staves at rows 60 and 300 with their lines inked, glyphs drawn between them.
struct TChainPage : TMarkPage {
    TChainPage() : TMarkPage(420, 420) {
        AddStave(60, true);
        AddStave(300, true);
    }
};

} // namespace

TEST(BoxMoments, InvariantsOfRingBarAndCrossMatchAPlainComputation) {
    TDrawnRlePage page(240, 80);
    auto ink = [&](int x, int y) { page.page.ink[size_t(y) * 240 + size_t(x)] = 1; };
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const double r = std::hypot(x + 0.5 - 38, y + 0.5 - 35);
            if (r >= 9 && r <= 16)
                ink(x, y); // a ring
        }
    for (int y = 30; y < 36; ++y)
        for (int x = 95; x < 140; ++x)
            ink(x, y); // a bar
    for (int y = 10; y < 60; ++y)
        for (int x = 180; x < 186; ++x)
            ink(x, y); // a cross: its arms of different lengths
    for (int y = 22; y < 28; ++y)
        for (int x = 165; x < 215; ++x)
            ink(x, y);
    page.Build();

    const std::array<TPixelRect, 3> boxes = {PixelRect(15, 12, 60, 57), PixelRect(90, 20, 150, 47),
                                             PixelRect(160, 5, 221, 66)};
    for (const TPixelRect& box : boxes) {
        SCOPED_TRACE(box.left);
        const int w = box.Width(), h = box.Height();
        const double b = std::sqrt(double(w) * w + double(h) * h) / 2;
        std::vector<std::pair<double, double>> points;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (page.page.ink[size_t(y) * 240 + size_t(x)])
                    points.push_back({(x - box.left - w / 2) / b, (y - box.top - h / 2) / b});
        double mx = 0, my = 0;
        for (auto [u, v] : points)
            mx += u, my += v;
        mx /= double(points.size());
        my /= double(points.size());
        auto mu = [&](int p, int q) {
            double sum = 0;
            for (auto [u, v] : points)
                sum += std::pow(u - mx, p) * std::pow(v - my, q);
            return sum / double(points.size());
        };
        const double n20 = mu(2, 0), n02 = mu(0, 2), n11 = mu(1, 1), n30 = mu(3, 0), n03 = mu(0, 3),
                     n21 = mu(2, 1), n12 = mu(1, 2);
        const double p = n30 + n12, q = n21 + n03;

        CBoxMoments moments(page.rle);
        moments.Compute(box.left, box.top, box.right, box.bottom);
        EXPECT_EQ(moments.GetBlackCount(), int(points.size()));
        EXPECT_NEAR(moments.GetCentroidX(), mx, 1e-9);
        EXPECT_NEAR(moments.GetCentroidY(), my, 1e-9);
        EXPECT_NEAR(moments.Feature1(), n20 + n02, 1e-9);
        EXPECT_NEAR(moments.Feature2(), std::sqrt((n20 - n02) * (n20 - n02) + 4 * n11 * n11), 1e-9);
        EXPECT_NEAR(moments.Feature3(), std::hypot(n30 - 3 * n12, 3 * n21 - n03), 1e-9);
        EXPECT_NEAR(moments.Feature4(), std::hypot(p, q), 1e-9);
        EXPECT_NEAR(moments.Feature5(),
                    std::sqrt(std::fabs((n30 - 3 * n12) * p * (p * p - 3 * q * q) +
                                        (3 * n21 - n03) * q * (3 * p * p - q * q))),
                    1e-9);
        EXPECT_NEAR(moments.Feature6(), std::sqrt(std::fabs((p * p - q * q) * (n20 - n02) + 4 * n11 * p * q)),
                    1e-9);
    }
}

TEST(DynamicMarkMatcher, FitBoxFitsTheGlyphAndRefusesWhatIsNoMark) {
    // Staves at rows 100 (bottom line 180) and 500, their lines not inked; spacing 20, so the growth limit
    // and the margin above the first stave are 80.
    TMarkPage page(600, 600);
    page.AddStave(100, false);
    page.AddStave(500, false);
    page.Fill(30, 200, 60, 230);   // a
    page.Fill(90, 200, 150, 225);  // b
    page.Fill(170, 200, 255, 225); // c: 85 wide
    page.Fill(270, 200, 350, 225); // c': 80 wide
    page.Fill(370, 10, 400, 40);   // d: its top 90 above the top line
    page.Fill(410, 20, 440, 50);   // d': 80 above
    page.Fill(460, 170, 490, 200); // e: across the bottom line
    page.Fill(500, 181, 530, 211); // e': just below it
    page.Fill(30, 300, 70, 315);   // f: 15 high
    page.Fill(90, 300, 120, 330);  // g: a 3-pixel speck above
    page.Fill(95, 299, 98, 300);
    page.Fill(130, 300, 160, 330); // g': a 5-pixel run above
    page.Fill(135, 299, 140, 300);
    page.Fill(195, 298, 225, 328); // h: a dot above, apart
    page.Fill(200, 290, 206, 294);
    page.Fill(450, 380, 470, 395); // i: a stroke slanting down to the left, like an italic f
    page.Fill(440, 395, 455, 410);
    page.Fill(420, 410, 442, 430);
    page.draw.Build();
    TChain chain;
    const CDynamicMarkMatcher matcher = Matcher(page, chain);

    struct Case {
        const char* name;
        TPixelRect box;
        int stave;
        std::optional<TPixelRect> fitted; // none: the fit fails
    };
    const std::vector<Case> cases = {
        {"a loose box shrinks to the glyph", PixelRect(20, 190, 75, 245), 0, PixelRect(30, 200, 60, 230)},
        {"a box inside the glyph grows to it", PixelRect(110, 205, 120, 215), 0,
         PixelRect(90, 200, 150, 225)},
        {"growth beyond 4 spacings", PixelRect(200, 205, 210, 215), 0, std::nullopt},
        {"growth to 4 spacings", PixelRect(300, 205, 310, 215), 0, PixelRect(270, 200, 350, 225)},
        {"more than 4 spacings above the first stave", PixelRect(370, 10, 400, 40), 0, std::nullopt},
        {"4 spacings above the first stave", PixelRect(410, 20, 440, 50), 0, PixelRect(410, 20, 440, 50)},
        {"through the stave's bottom line", PixelRect(460, 170, 490, 200), 0, std::nullopt},
        {"below the stave's bottom line", PixelRect(500, 181, 530, 211), 0, PixelRect(500, 181, 530, 211)},
        {"through another stave's bottom line", PixelRect(460, 170, 490, 200), 1,
         PixelRect(460, 170, 490, 200)},
        {"lower than a spacing", PixelRect(30, 300, 70, 315), 1, std::nullopt},
        {"a speck above is left out", PixelRect(90, 300, 120, 330), 1, PixelRect(90, 300, 120, 330)},
        {"a run above is taken in", PixelRect(130, 300, 160, 330), 1, PixelRect(130, 299, 160, 330)},
        {"a dot above an empty row is left out", PixelRect(195, 290, 225, 328), 1,
         PixelRect(195, 298, 225, 328)},
        {"a slanted stroke is taken in down to its foot", PixelRect(455, 382, 465, 392), 1,
         PixelRect(420, 380, 470, 430)},
        {"a white box", PixelRect(300, 400, 340, 440), 1, std::nullopt},
        {"a box off the page", PixelRect(700, 200, 760, 260), 0, std::nullopt},
        {"a box partly off the page", PixelRect(-20, 190, 75, 245), 0, PixelRect(30, 200, 60, 230)},
        {"no such stave", PixelRect(20, 190, 75, 245), 2, std::nullopt},
        {"a negative stave", PixelRect(20, 190, 75, 245), -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPixelRect box = c.box;
        const bool fitted = matcher.FitBox(box, c.stave);
        EXPECT_EQ(fitted, c.fitted.has_value());
        if (fitted && c.fitted) {
            EXPECT_EQ(box, *c.fitted);
        }
    }

    // The pedal marks' wider limit takes in the 85-wide glyph.
    TPixelRect wide = PixelRect(200, 205, 210, 215);
    EXPECT_TRUE(matcher.FitBox(wide, 0, CDynamicMarkMatcher::kPedalGrowthLimitSpacings));
    EXPECT_EQ(wide, PixelRect(170, 200, 255, 225));

    // A stave without a spacing fits nothing.
    page.table.staves[0].spacing = 0;
    TPixelRect box = PixelRect(20, 190, 75, 245);
    EXPECT_FALSE(matcher.FitBox(box, 0));
}

TEST(DynamicMarkMatcher, RefusesRepeatedBoxesAndBoxesMeetingAFoundMark) {
    TChainPage page;
    page.Fill(100, 180, 130, 210);
    page.Fill(200, 180, 230, 210);
    page.draw.Build();
    TChain chain;
    CDynamicMarkMatcher matcher = Matcher(page, chain);
    const std::vector<TPixelRect>& asked = chain.dynamics[0].answer.boxes;

    // The glyph is fitted and judged (nothing takes it); a box inside its fit is a repeat on that stave only.
    TBox box{95, 175, 40, 40};
    EXPECT_FALSE(matcher.Test(box, 0));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], PixelRect(100, 180, 130, 210));
    box = TBox{105, 185, 10, 10};
    EXPECT_FALSE(matcher.Test(box, 0));
    EXPECT_EQ(matcher.GetRepeatCount(), 1);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(matcher.Test(box, 1));
    EXPECT_EQ(matcher.GetRepeatCount(), 1);
    EXPECT_EQ(asked.size(), 2u);

    // A mark found right of the second glyph: a box meeting it, and a box whose fit meets it, are refused
    // unjudged.
    chain.dynamics[6].AddBox(0, PixelRect(230, 170, 250, 220));
    for (const TBox& meeting : {TBox{235, 190, 5, 5}, TBox{200, 180, 10, 30}}) {
        box = meeting;
        EXPECT_FALSE(matcher.Test(box, 0));
        EXPECT_EQ(box, meeting);
    }
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(matcher.GetRepeatCount(), 1);
    EXPECT_EQ(matcher.GetTestCount(), 5);
}

TEST(DynamicMarkMatcher, TheLowestScoreBelowTheLimitWinsEarlierOnTies) {
    struct Case {
        int p;
        int mf;
        int winner; // chain index, -1 for none
    };
    for (const Case& c :
         {Case{30, -1, 3}, Case{30, 20, 6}, Case{30, 30, 3}, Case{-1, 80, -1}, Case{-1, 79, 6}}) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.mf);
        TChainPage page;
        page.Fill(130, 180, 150, 208);
        page.draw.Build();
        TChain chain;
        chain.dynamics[3].answer.score = c.p;
        chain.dynamics[6].answer.score = c.mf;
        CDynamicMarkMatcher matcher = Matcher(page, chain);
        TBox box{125, 175, 30, 40};
        EXPECT_EQ(matcher.Test(box, 0), c.winner >= 0);
        for (int k = 0; k < 13; ++k)
            EXPECT_EQ(chain.dynamics[size_t(k)].GetCount(), k == c.winner ? 1 : 0) << k;
        if (c.winner >= 0) {
            EXPECT_EQ(box, (TBox{130, 180, 20, 28}));
            const CLocMgr::TLocMgrData& item = chain.dynamics[size_t(c.winner)].GetItem(0);
            EXPECT_EQ(PixelRect(item.left, item.top, item.right, item.bottom), PixelRect(130, 180, 150, 208));
        }
        // Every recogniser saw the fitted box with its features.
        EXPECT_EQ(chain.dynamics[12].answer.asked.at(0).f, matcher.GetFeatures().f);
        EXPECT_EQ(matcher.GetFeatures().blackCount, 20 * 28);
    }
}

TEST(DynamicMarkMatcher, ALonePIsFoundWithTheLetterOnItsLeft) {
    // An m (or p, or f) and, apart from it, a p with a descender; the p alone is the candidate.
    for (const int pair : {2, 4, 5}) {
        SCOPED_TRACE(pair);
        TChainPage page;
        page.Fill(100, 180, 124, 200);
        page.Fill(130, 180, 150, 208);
        page.draw.Build();
        TChain chain;
        chain.dynamics[3].answer.score = 30;
        chain.dynamics[3].answer.accepts = [](const TPixelRect& box) { return box.Width() <= 25; };
        // The pair scores worse than the lone p did: the pairs are judged on their own.
        chain.dynamics[size_t(pair)].answer.score = 50;
        chain.dynamics[size_t(pair)].answer.accepts = [](const TPixelRect& box) { return box.Width() > 40; };
        CDynamicMarkMatcher matcher = Matcher(page, chain);
        TBox box{130, 180, 20, 28};
        EXPECT_TRUE(matcher.Test(box, 0));
        EXPECT_EQ(box, (TBox{100, 180, 50, 28}));
        ASSERT_EQ(chain.dynamics[size_t(pair)].GetCount(), 1);
        const CLocMgr::TLocMgrData& item = chain.dynamics[size_t(pair)].GetItem(0);
        EXPECT_EQ(PixelRect(item.left, item.top, item.right, item.bottom), PixelRect(100, 180, 150, 208));
        EXPECT_EQ(chain.dynamics[3].GetCount(), 0);
        // The pair was judged with the features of the doubled box, the chain's later marks not at all.
        const TAnswer& answer = chain.dynamics[size_t(pair)].answer;
        EXPECT_EQ(answer.asked.back().f, matcher.ComputeFeatures(PixelRect(100, 180, 150, 208)).f);
        EXPECT_EQ(answer.asked.back().blackCount, 24 * 20 + 20 * 28);
        EXPECT_TRUE(chain.dynamics[6].answer.boxes.empty());
    }

    // Without a pair the p keeps its own box.
    TChainPage page;
    page.Fill(100, 180, 124, 200);
    page.Fill(130, 180, 150, 208);
    page.draw.Build();
    TChain chain;
    chain.dynamics[3].answer.score = 30;
    chain.dynamics[3].answer.accepts = [](const TPixelRect& box) { return box.Width() <= 25; };
    CDynamicMarkMatcher matcher = Matcher(page, chain);
    TBox box{130, 180, 20, 28};
    EXPECT_TRUE(matcher.Test(box, 0));
    EXPECT_EQ(box, (TBox{130, 180, 20, 28}));
    EXPECT_EQ(chain.dynamics[3].GetCount(), 1);
    EXPECT_EQ(chain.dynamics[4].answer.boxes.size(), 2u); // the doubled box, then the p's own
}

TEST(DynamicMarkMatcher, ADynamicInTheGapWithinASystemBelongsToTheStaveAbove) {
    // A two-stave system (rows 60 and 260) and a stave starting the next system (row 540); every glyph is
    // offered with its nearest stave, as the dispatcher does.
    struct Case {
        const char* name;
        TPixelRect glyph;
        int nearest;
        int filed;
    };
    const std::vector<Case> cases = {
        {"in the gap, nearer the lower stave", PixelRect(130, 220, 150, 248), 1, 0},
        {"below the system's lower stave", PixelRect(130, 360, 150, 388), 1, 1},
        {"above the first stave of a system", PixelRect(130, 480, 150, 508), 2, 2},
        {"below a system's upper stave", PixelRect(130, 150, 150, 178), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMarkPage page(420, 700);
        page.AddStave(60, true);
        page.AddStave(260, true);
        page.AddStave(540, true);
        page.table.staves[0].systemWord = StaveSystem::NextInSystem;
        page.table.staves[1].systemWord = StaveSystem::PrevInSystem;
        page.Fill(c.glyph.left, c.glyph.top, c.glyph.right, c.glyph.bottom);
        page.draw.Build();
        TChain chain;
        chain.dynamics[3].answer.score = 30;
        CDynamicMarkMatcher matcher = Matcher(page, chain);
        TBox box{c.glyph.left, c.glyph.top, c.glyph.Width(), c.glyph.Height()};
        ASSERT_TRUE(matcher.Test(box, c.nearest));
        ASSERT_EQ(chain.dynamics[3].GetCount(), 1);
        EXPECT_EQ(chain.dynamics[3].GetItem(0).stave, c.filed);
    }

    // A p completed to an mp by the letter on its left is filed the same way.
    TMarkPage page(420, 700);
    page.AddStave(60, true);
    page.AddStave(260, true);
    page.table.staves[0].systemWord = StaveSystem::NextInSystem;
    page.table.staves[1].systemWord = StaveSystem::PrevInSystem;
    page.Fill(100, 220, 124, 240);
    page.Fill(130, 220, 150, 248);
    page.draw.Build();
    TChain chain;
    chain.dynamics[3].answer.score = 30;
    chain.dynamics[3].answer.accepts = [](const TPixelRect& box) { return box.Width() <= 25; };
    chain.dynamics[4].answer.score = 50;
    chain.dynamics[4].answer.accepts = [](const TPixelRect& box) { return box.Width() > 40; };
    CDynamicMarkMatcher matcher = Matcher(page, chain);
    TBox box{130, 220, 20, 28};
    ASSERT_TRUE(matcher.Test(box, 1));
    ASSERT_EQ(chain.dynamics[4].GetCount(), 1);
    EXPECT_EQ(chain.dynamics[4].GetItem(0).stave, 0);
}

TEST(DynamicMarkMatcher, FitBoxStopsAtTheTopLineOfALowerStaveOfItsSystem) {
    // A glyph resting on the inked top line (rows 260 and 261) of the lower stave: the fit keeps above the
    // line when that stave continues a system, and follows the line out of reach when it starts one.
    for (const bool inSystem : {true, false}) {
        SCOPED_TRACE(inSystem);
        TMarkPage page(420, 500);
        page.AddStave(60, true);
        page.AddStave(260, true);
        if (inSystem) {
            page.table.staves[0].systemWord = StaveSystem::NextInSystem;
            page.table.staves[1].systemWord = StaveSystem::PrevInSystem;
        }
        page.Fill(130, 222, 190, 262);
        page.draw.Build();
        TChain chain;
        const CDynamicMarkMatcher matcher = Matcher(page, chain);
        TPixelRect box = PixelRect(130, 222, 190, 262);
        EXPECT_EQ(matcher.FitBox(box, 1), inSystem);
        if (inSystem) {
            EXPECT_EQ(box, PixelRect(130, 222, 190, 258)); // the line's top edge taken as 260 - 20 / 8
        }
    }
}

TEST(DynamicMarkMatcher, PedalMarksAreAskedOnlyWhenSearchedAndMustAgreeWithThePedalNet) {
    constexpr int kUnloaded = 0; // the net answers all zero
    constexpr int kNoClassifier = -1;
    struct Case {
        bool ped; // which stand-in answers: "Ped." or the release star
        int net;
        bool taken;
    };
    const std::vector<Case> cases = {
        {true, 158, true},        {true, 159, false},           {true, 171, false},
        {true, kUnloaded, false}, {true, kNoClassifier, false}, {false, 159, true},
        {false, 158, false},      {false, 171, false},          {false, kNoClassifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ped << " " << c.net);
        TChainPage page;
        page.Fill(130, 180, 190, 215);
        page.draw.Build();
        TChain chain;
        (c.ped ? chain.ped.answer.score : chain.star.answer.score) = 10;
        sagacor::Sagacor library(nullptr, 1);
        std::vector<float> table;
        if (c.net > 0) {
            table = net_test_tables::MakeConstantAnswerTable(library.GetNet(kPedalsNet), c.net, 0.9f);
            library.GetNet(kPedalsNet).SetTable(table);
            library.LoadNets();
        }
        library.SetImage(std::make_shared<sagacor::Image>(420u, 420u, 1u, 1u, 255));
        std::vector<sagacor::ClassifyCall> calls;
        library.SetCallRecord(&calls);
        page.hub.SetClassifier(c.net == kNoClassifier ? nullptr : &library);
        CDynamicMarkMatcher matcher = Matcher(page, chain);

        // With the search off the pedal recognisers are never asked.
        page.hub.SetPedalMarkSearch(false);
        TBox box{130, 180, 60, 35};
        EXPECT_FALSE(matcher.Test(box, 0));
        EXPECT_TRUE(chain.ped.answer.boxes.empty());
        EXPECT_TRUE(chain.star.answer.boxes.empty());

        page.hub.SetPedalMarkSearch(true);
        box = TBox{130, 180, 60, 35};
        EXPECT_EQ(matcher.Test(box, 1), c.taken);
        EXPECT_EQ(chain.ped.answer.boxes.size(), 1u);
        EXPECT_EQ(chain.star.answer.boxes.size(), 1u);
        EXPECT_EQ(chain.ped.GetCount(), c.taken && c.ped ? 1 : 0);
        EXPECT_EQ(chain.star.GetCount(), c.taken && !c.ped ? 1 : 0);
        if (c.net != kNoClassifier) {
            // The net reads the fitted box made square and widened by an eighth.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ((TBox{calls[0].x, calls[0].y, calls[0].width, calls[0].height}),
                      CDynamicMarkMatcher::PedalNetBox(TBox{130, 180, 60, 35}));
        }
        page.hub.SetClassifier(nullptr);
    }
}

TEST(DynamicMarkMatcher, AGlyphTooWideForADynamicIsFittedAgainForThePedalMarksAlone) {
    // Spacing 20: a dynamic's fit grows to 80 pixels, a pedal mark's to 90 (the wide "Ped." of some
    // engravings).
    struct Case {
        const char* name;
        int width;
        bool search;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"85 wide, pedal marks searched", 85, true, true},
        {"85 wide, pedal marks not searched", 85, false, false},
        {"95 wide", 95, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChainPage page;
        page.Fill(100, 180, 100 + c.width, 215);
        page.draw.Build();
        TChain chain;
        for (CAnsweringSymbol& dynamic : chain.dynamics)
            dynamic.answer.score = 10;
        chain.ped.answer.score = 10;
        sagacor::Sagacor library(nullptr, 1);
        const std::vector<float> table =
            net_test_tables::MakeConstantAnswerTable(library.GetNet(kPedalsNet), 158, 0.9f);
        library.GetNet(kPedalsNet).SetTable(table);
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(420u, 420u, 1u, 1u, 255));
        page.hub.SetClassifier(&library);
        page.hub.SetPedalMarkSearch(c.search);
        CDynamicMarkMatcher matcher = Matcher(page, chain);

        TBox box{110, 190, 20, 20};
        EXPECT_EQ(matcher.Test(box, 1), c.taken);
        for (const CAnsweringSymbol& dynamic : chain.dynamics)
            EXPECT_TRUE(dynamic.answer.boxes.empty());
        ASSERT_EQ(chain.ped.GetCount(), c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(box, (TBox{100, 180, c.width, 35}));
            EXPECT_EQ(chain.ped.GetItem(0).stave, 1);
        }
        page.hub.SetClassifier(nullptr);
    }
}

TEST(DynamicMarkMatcher, TwoMarksTouchingThroughAThinRowAreCutThereAndFittedApart) {
    // Two 30-wide blocks, one above the other, joined by a neck 2 rows high; the recogniser takes only
    // boxes of at most 50 rows, so the whole is refused and each block is taken on its own. Spacing 20: a
    // neck of at most 6 pixels of ink is a contact, and the cut stays a spacing from the top and bottom.
    constexpr int kMF = 6;
    constexpr int kP = 3;
    constexpr int kFP = 5;
    struct Case {
        const char* name;
        int blockHeight;
        int neckWidth;
        int mark; // chain index of the recogniser that takes the blocks
        bool cut;
        bool filed;
    };
    const std::vector<Case> cases = {
        {"a fit of 72 rows", 35, 4, kMF, true, true},
        {"a fit outgrowing the limit (92 rows)", 45, 6, kMF, true, true},
        {"a neck too wide for a contact", 35, 8, kMF, false, false},
        {"parts read as a lone p", 35, 4, kP, true, false},
        {"parts read as an fp", 35, 4, kFP, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChainPage page;
        const int neckTop = 160 + c.blockHeight;
        const int lowerTop = neckTop + 2;
        page.Fill(100, 160, 130, neckTop);
        page.Fill(112, neckTop, 112 + c.neckWidth, lowerTop);
        page.Fill(100, lowerTop, 130, lowerTop + c.blockHeight);
        page.draw.Build();
        TChain chain;
        CAnsweringSymbol& mark = chain.dynamics[size_t(c.mark)];
        mark.answer.score = 10;
        mark.answer.accepts = [](const TPixelRect& box) { return box.Height() <= 50; };
        CDynamicMarkMatcher matcher = Matcher(page, chain);

        const TPixelRect whole = PixelRect(100, 160, 130, lowerTop + c.blockHeight);
        EXPECT_EQ(matcher.FindNeckRow(whole, 0), c.cut ? neckTop + 1 : -1);
        TBox box{105, 170, 10, 10};
        EXPECT_EQ(matcher.Test(box, 0), c.filed);
        ASSERT_EQ(mark.GetCount(), c.filed ? 2 : 0);
        if (c.filed) {
            // The upper block keeps the first neck row, the lower one starts below the cut.
            const CLocMgr::TLocMgrData& upper = mark.GetItem(0);
            const CLocMgr::TLocMgrData& lower = mark.GetItem(1);
            EXPECT_EQ(PixelRect(upper.left, upper.top, upper.right, upper.bottom),
                      PixelRect(100, 160, 130, neckTop + 1));
            EXPECT_EQ(PixelRect(lower.left, lower.top, lower.right, lower.bottom),
                      PixelRect(100, lowerTop, 130, lowerTop + c.blockHeight));
            EXPECT_EQ(box, BoxFromRect(whole));
        }
    }
}

TEST(DynamicMarkMatcher, ThinInkRunningIntoAPedalMarkSidewaysIsStrippedBeforeItIsFittedAgain) {
    // A 40-wide block with a bar running out of its side, like a beam of the stave below running into a
    // release star; the "Ped." recogniser takes only boxes of at most 50 columns, so the whole is refused.
    // Spacing 20: a bar of at most 14 rows is thin contact, and it must run at least a spacing.
    struct Case {
        const char* name;
        bool barOnTheLeft;
        int barHeight;
        int barLength;
        bool search;
        bool filed;
    };
    const std::vector<Case> cases = {
        {"a beam running in from the left", true, 6, 100, true, true},
        {"a line running in from the right", false, 4, 100, true, true},
        {"pedal marks not searched", true, 6, 100, false, false},
        {"a bar too thick for a contact", true, 16, 100, true, false},
        {"a stub shorter than a spacing", false, 6, 12, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChainPage page;
        page.Fill(200, 160, 240, 200);
        if (c.barOnTheLeft)
            page.Fill(200 - c.barLength, 175, 200, 175 + c.barHeight);
        else
            page.Fill(240, 175, 240 + c.barLength, 175 + c.barHeight);
        page.draw.Build();
        TChain chain;
        chain.ped.answer.score = 10;
        chain.ped.answer.accepts = [](const TPixelRect& box) { return box.Width() <= 50; };
        sagacor::Sagacor library(nullptr, 1);
        const std::vector<float> table =
            net_test_tables::MakeConstantAnswerTable(library.GetNet(kPedalsNet), 158, 0.9f);
        library.GetNet(kPedalsNet).SetTable(table);
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(420u, 420u, 1u, 1u, 255));
        page.hub.SetClassifier(&library);
        page.hub.SetPedalMarkSearch(c.search);
        CDynamicMarkMatcher matcher = Matcher(page, chain);

        TBox box{210, 162, 10, 36};
        EXPECT_EQ(matcher.Test(box, 0), c.filed);
        ASSERT_EQ(chain.ped.GetCount(), c.filed ? 1 : 0);
        if (c.filed) {
            const CLocMgr::TLocMgrData& item = chain.ped.GetItem(0);
            EXPECT_EQ(PixelRect(item.left, item.top, item.right, item.bottom), PixelRect(200, 160, 240, 200));
            EXPECT_EQ(box, BoxFromRect(PixelRect(200, 160, 240, 200)));
        }
        page.hub.SetClassifier(nullptr);
    }
}

TEST(DynamicMarkMatcher, PedalNetBoxIsTheSquareWidenedByAnEighth) {
    struct Case {
        TBox box;
        TBox net;
    };
    for (const Case& c :
         {Case{TBox{10, 20, 40, 20}, TBox{5, 5, 50, 50}}, Case{TBox{10, 20, 21, 40}, TBox{-4, 15, 50, 50}},
          Case{TBox{0, 0, 7, 7}, TBox{0, 0, 7, 7}}}) {
        SCOPED_TRACE(c.box.width);
        EXPECT_EQ(CDynamicMarkMatcher::PedalNetBox(c.box), c.net);
    }
}

TEST(DynamicMarkMatcher, BindsTheHubsRecognisersForItsLife) {
    TChainPage page;
    page.Fill(100, 190, 124, 194); // a release star
    page.Fill(110, 180, 114, 204);
    page.draw.Build();
    const TMarkFeatures star{{227, 8, 5, 2, 0, 0}, 300};
    const TPixelRect box = PixelRect(100, 180, 124, 204);
    {
        CDynamicMarkMatcher matcher(page.hub, page.Rle(), nullptr, page.table, page.buffer);
        EXPECT_EQ(page.hub.GetPedalStar().Classify(box, 0, star), 0);
    }
    EXPECT_EQ(page.hub.GetPedalStar().Classify(box, 0, star), -1); // unbound: nothing to measure
}

namespace {

// The page of the pedal-mark tests: a stave at row 60 (lines not inked), spacing 20.
struct TPedalPage : TMarkPage {
    TPedalPage() : TMarkPage(420, 300) { AddStave(60, false); }

    // A "Ped." 60 wide and 40 high from (x, y): the P on the left, its stem (36, the tallest column, unless
    // it starts lower than stemTop 4) beside a bowl bowlHeight high, the d's ascender (32) on the right, a
    // base row 51 long under the letters, then a gap and the dot. Wide draws it 84 wide instead (every
    // column offset times 1.4), as some engravings print it.
    void Ped(int x, int y, int stemTop = 4, int bowlHeight = 22, bool wide = false) {
        const auto fill = [&](int left, int top, int right, int bottom) {
            Fill(x + (wide ? left * 7 / 5 : left), top, x + (wide ? right * 7 / 5 : right), bottom);
        };
        const int bowlTop = y + stemTop - 4;
        fill(0, y + stemTop, 4, y + 40);                             // P: stem
        fill(4, bowlTop, 16, bowlTop + 3);                           // bowl top
        fill(12, bowlTop, 16, bowlTop + bowlHeight);                 // bowl right
        fill(4, bowlTop + bowlHeight - 3, 16, bowlTop + bowlHeight); // bowl bottom
        fill(0, y + 36, 51, y + 40);                                 // base
        fill(20, y + 24, 32, y + 27);                                // e
        fill(20, y + 24, 23, y + 36);
        fill(20, y + 29, 32, y + 31);
        fill(34, y + 24, 44, y + 27); // d
        fill(34, y + 24, 37, y + 36);
        fill(44, y + 8, 48, y + 40);
        fill(54, y + 33, 60, y + 40); // dot
    }
    // A release star 24 x 24 from (x, y) drawn as a cross: its only full-width rows are its middle rows.
    void Star(int x, int y) {
        Fill(x, y + 10, x + 24, y + 14);
        Fill(x + 10, y, x + 14, y + 24);
    }
};

TMarkFeatures Features(const CSymbol& symbol, int shift, int blackCount) {
    TMarkFeatures features{symbol.GetReferences(), blackCount};
    features.f[0] += shift;
    return features;
}

} // namespace

TEST(PedalMarks, PedTakesABoxOfItsSizeAndShape) {
    TPedalPage page;
    page.Ped(100, 160);
    page.Ped(200, 10); // above the stave
    page.Ped(280, 160);
    page.Fill(336, 180, 338, 200);   // a tall stroke after the gap
    page.Ped(100, 220, 10);          // the P's stem 30, a little shorter than the d's ascender
    page.Ped(200, 220, 16, 14);      // the P's stem 24 and its bowl 14, well short of it
    page.Ped(300, 220, 4, 22, true); // 84 wide
    page.draw.Build();
    CPedalPed ped(nullptr);
    ped.Bind(&page.table, &page.Rle(), page.buffer);

    struct Case {
        const char* name;
        TPixelRect box;
        int shift; // added to the first feature
        int stave;
        int score;
    };
    const std::vector<Case> cases = {
        {"3 by 2 spacings with its features", PixelRect(100, 160, 160, 200), 0, 0, 0},
        {"the score is the distance", PixelRect(100, 160, 160, 200), 30, 0, 30},
        {"features too far", PixelRect(100, 160, 160, 200), 46, 0, -1},
        {"4.2 spacings wide, the large print", PixelRect(300, 220, 384, 260), 0, 0, 0},
        {"4.5 spacings wide", PixelRect(300, 220, 390, 260), 0, 0, -1},
        {"2.4 spacings high", PixelRect(100, 152, 160, 200), 0, 0, 0},
        {"2.5 spacings high", PixelRect(100, 150, 160, 200), 0, 0, -1},
        {"above the page's first stave", PixelRect(200, 10, 260, 50), 0, 0, -1},
        {"a tall column after the gap", PixelRect(280, 160, 340, 200), 0, 0, -1},
        {"the d's ascender a little taller than the P", PixelRect(100, 220, 160, 260), 0, 0, 0},
        {"the P's stem under 0.8 of the tallest column", PixelRect(200, 220, 260, 260), 0, 0, -1},
        {"not on a stave of the table", PixelRect(100, 160, 160, 200), 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ped.ClassifyPed(c.box, c.stave, Features(ped, c.shift, 900)), c.score);
    }
    EXPECT_EQ(ped.Classify(PixelRect(100, 160, 160, 200), 0, Features(ped, 0, 900)),
              -1); // the base stays unmatched
    ped.Unbind();
    EXPECT_EQ(ped.ClassifyPed(PixelRect(100, 160, 160, 200), 0, Features(ped, 0, 900)), -1);
}

TEST(PedalMarks, PedMayRestOnTheTopLineOfALowerStaveOfItsSystem) {
    // Staves at rows 60 and 200; a "Ped." whose base row is the row above the lower stave's top line, and one
    // a spacing higher.
    struct Case {
        const char* name;
        int top;
        bool inSystem;
        int score;
    };
    const std::vector<Case> cases = {
        {"resting on the line inside a system", 160, true, 0},
        {"resting on the line of a system's first stave", 160, false, -1},
        {"a spacing above the line", 140, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPedalPage page;
        page.AddStave(200, false);
        if (c.inSystem) {
            page.table.staves[0].systemWord = StaveSystem::NextInSystem;
            page.table.staves[1].systemWord = StaveSystem::PrevInSystem;
        }
        page.Ped(100, c.top);
        page.draw.Build();
        CPedalPed ped(nullptr);
        ped.Bind(&page.table, &page.Rle(), page.buffer);
        EXPECT_EQ(ped.ClassifyPed(PixelRect(100, c.top, 160, c.top + 40), 1, Features(ped, 0, 900)), c.score);
    }
}

TEST(PedalMarks, StarIsFilledHasItsWidestRowsInTheMiddleAndShortSpokes) {
    TPedalPage page;
    page.Star(60, 200);
    page.Star(100, 200);
    page.Fill(100, 200, 124, 202); // a full-width top row
    page.Star(140, 200);
    page.Fill(151, 170, 153, 254); // a long stroke through the middle
    page.Star(200, 20);            // above the stave
    page.draw.Build();
    CPedalStar star(nullptr);
    star.Bind(&page.table, &page.Rle(), page.buffer);

    struct Case {
        const char* name;
        TPixelRect box;
        int shift;
        int blackCount;
        int score;
    };
    const std::vector<Case> cases = {
        {"full-width rows only at the middle", PixelRect(60, 200, 84, 224), 0, 231, 0},
        {"the score is the distance", PixelRect(60, 200, 84, 224), -20, 231, 20},
        {"features too far", PixelRect(60, 200, 84, 224), -36, 231, -1},
        // The second set {263, 13, 11, 1, 0, 0}: the star whose lowest spoke merges into a stave line.
        {"features near the second set", PixelRect(60, 200, 84, 224), 36, 231, 7},
        {"filled below 40 %", PixelRect(60, 200, 84, 224), 0, 230, -1},
        {"too small", PixelRect(62, 202, 75, 224), 0, 231, -1},
        {"a full-width top row", PixelRect(100, 200, 124, 224), 0, 231, -1},
        {"a spoke longer than 2 spacings", PixelRect(140, 200, 164, 224), 0, 231, -1},
        {"above the page's first stave", PixelRect(200, 20, 224, 44), 0, 231, -1},
        {"an empty row", PixelRect(60, 196, 84, 224), 0, 300, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(star.Classify(c.box, 0, Features(star, c.shift, c.blackCount)), c.score);
    }
}

TEST(PedalMarks, FindOverlapGivesTheFirstItemMet) {
    CPedalStar star(nullptr);
    star.AddBox(0, PixelRect(10, 10, 20, 20));
    star.AddBox(1, PixelRect(30, 10, 40, 20));
    TPixelRect rect = PixelRect(20, 15, 25, 18); // shares the first item's right edge
    EXPECT_TRUE(star.FindOverlap(rect));
    EXPECT_EQ(rect, PixelRect(10, 10, 20, 20));
    rect = PixelRect(35, 15, 50, 30);
    EXPECT_TRUE(star.FindOverlap(rect));
    EXPECT_EQ(rect, PixelRect(30, 10, 40, 20));
    rect = PixelRect(21, 0, 29, 5);
    EXPECT_FALSE(star.FindOverlap(rect));
    EXPECT_EQ(rect, PixelRect(21, 0, 29, 5));
}

TEST(PedalMarks, ApplyAllFilesPedAsKindOneAndTheStarAsKindZeroOnTheirStaves) {
    CThreeStavePage page;
    CPedalPed ped(nullptr);
    CPedalStar star(nullptr);
    ped.AddBox(2, PixelRect(500, 1120, 560, 1160));
    ped.AddBox(0, PixelRect(800, 380, 860, 420));
    star.AddBox(1, PixelRect(700, 780, 724, 804));
    ped.ApplyAll(*page.result, 0);
    star.ApplyAll(*page.result, 0);

    // (system, kind) of every pedal mark of the page.
    std::vector<std::pair<int, int>> marks;
    const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
    for (int s = 0; s < grid->GetSystemCount(); ++s)
        for (int m = 0; m < grid->GetSystem(s)->GetMeasureCount(); ++m) {
            const CMeasure* measure = grid->GetSystem(s)->GetMeasure(m);
            for (int i = 0; i < measure->GetChunkCount(); ++i)
                if (const auto* pedal = dynamic_cast<const CPedalChunk*>(measure->GetChunk(i)))
                    marks.push_back({s, pedal->GetKind()});
        }
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 1}}));
    EXPECT_EQ(ped.GetItem(0).stave, 0); // sorted by stave
}
