#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/DynamicSymbol.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/symbols/ThreeStavePage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr int kSpacing = 20;

// A small drawn page whose stave table holds one stave of line spacing 20 (its lines are not drawn: the
// recognisers read only the spacing), with the run-length image and projection buffer a recogniser binds.
struct TMarkPage {
    explicit TMarkPage(int width = 240, int height = 160) : rle(&bitmap, &sixth, &unit) {
        ink.width = width;
        ink.height = height;
        ink.ink.assign(size_t(width) * size_t(height), 0);
        table.staveCount = 1;
        table.staves[0].spacing = kSpacing;
    }
    // Inks [left, right) x [top, bottom).
    void Fill(int left, int top, int right, int bottom) {
        for (int y = std::max(0, top); y < std::min(bottom, ink.height); ++y)
            for (int x = std::max(0, left); x < std::min(right, ink.width); ++x)
                ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
    }
    // A stroke `width` pixels wide leaning right as it rises, from (xBottom, bottom) up to (xTop, top).
    void Slant(int xBottom, int bottom, int xTop, int top, int width) {
        for (int y = top; y < bottom; ++y) {
            const int x = xTop + (xBottom - xTop) * (y - top) / std::max(1, bottom - 1 - top);
            Fill(x, y, x + width, y + 1);
        }
    }
    // Builds the run-length image and binds the recogniser to the page.
    void Bind(CSymbol& symbol) {
        if (!rle.IsBuilt()) {
            SetPageBitmapSize(bitmap, ink.width, ink.height);
            bits = PackBottomUp(ink, true);
            ASSERT_TRUE(rle.Rebuild(bitmap, bits.data()));
        }
        symbol.Bind(&table, &rle, buffer);
    }

    TInkPage ink;
    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    std::vector<uint8_t> bits;
    CRleImage rle;
    TStaveTable table;
    std::vector<int16_t> buffer = std::vector<int16_t>(1024);
};

// A p: a 4-pixel stem `height` high and a square bowl (strokes 4 thick, 20 high) to its right, the whole
// `width` wide, its top left at (x, y). Its box is returned.
TPixelRect DrawP(TMarkPage& page, int x, int y, int width = 24, int height = 36) {
    page.Fill(x, y, x + 4, y + height);
    page.Fill(x + 4, y, x + width, y + 4);
    page.Fill(x + 4, y + 16, x + width, y + 20);
    page.Fill(x + width - 4, y, x + width, y + 20);
    return TPixelRect{x, y, x + width, y + height};
}

// An m of `stems` stems, 4 wide and 24 high, 12 apart, joined by a bar 4 thick along their top.
TPixelRect DrawM(TMarkPage& page, int x, int y, int stems = 3) {
    const int right = x + 12 * (stems - 1) + 4;
    page.Fill(x, y, right, y + 4);
    for (int s = 0; s < stems; ++s)
        page.Fill(x + 12 * s, y, x + 12 * s + 4, y + 24);
    return TPixelRect{x, y, right, y + 24};
}

// An italic f `height` high: a stroke 5 wide leaning right as it rises, a hook 4 thick from its top to the
// right and a cross bar 4 thick; the whole 26 wide.
TPixelRect DrawF(TMarkPage& page, int x, int y, int height = 50) {
    page.Slant(x + 6, y + height, x + 14, y + 2, 5);
    page.Fill(x + 14, y, x + 26, y + 4);
    page.Fill(x, y + 18, x + 22, y + 22);
    return TPixelRect{x, y, x + 26, y + height};
}

// The features that put a box at distance 0 from a recogniser's references.
TMarkFeatures FeaturesOf(const CSymbol& symbol) {
    TMarkFeatures features;
    features.f = symbol.GetReferences();
    return features;
}

// Exposes the letter tests.
class CLetterProbe : public CDynamicSymbol {
public:
    CLetterProbe() : CDynamicSymbol(nullptr, 0, {}, 20) {}
    using CDynamicSymbol::TestF;
    using CDynamicSymbol::TestM;
    using CDynamicSymbol::TestP;
};

} // namespace

TEST(DynamicSymbol, ConstructorsCarryTheToolIdsReferencesAndLimits) {
    struct Case {
        std::function<std::unique_ptr<CDynamicSymbol>()> make;
        int32_t toolId;
        CSymbol::TReferences references;
        int32_t limit;
    };
    const std::vector<Case> cases = {
        {[] { return std::make_unique<CDynamicPPPP>(nullptr); }, 0, {}, 20},
        {[] { return std::make_unique<CDynamicPPP>(nullptr); }, 0, {}, 20},
        {[] { return std::make_unique<CDynamicPP>(nullptr); }, 16509, {290, 163, 21, 8, 0, 1}, 60},
        {[] { return std::make_unique<CDynamicP>(nullptr); }, 16510, {265, 136, 66, 21, 0, 7}, 60},
        {[] { return std::make_unique<CDynamicMP>(nullptr); }, 16511, {287, 178, 59, 12, 0, 1}, 50},
        {[] { return std::make_unique<CDynamicFP>(nullptr); }, 16558, {257, 85, 64, 27, 1, 7}, 55},
        {[] { return std::make_unique<CDynamicMF>(nullptr); }, 16512, {253, 137, 88, 28, 1, 6}, 62},
        {[] { return std::make_unique<CDynamicF>(nullptr); }, 16513, {297, 259, 23, 24, 0, 12}, 50},
        {[] { return std::make_unique<CDynamicFF>(nullptr); }, 16514, {}, 25},
        {[] { return std::make_unique<CDynamicFFF>(nullptr); }, 0, {}, 20},
        {[] { return std::make_unique<CDynamicFFFF>(nullptr); }, 0, {}, 20},
        // sf and sfz compare their fifth and sixth features with the fourth reference as well.
        {[] { return std::make_unique<CDynamicSF>(nullptr); }, 16516, {262, 170, 59, 17, 17, 17}, 60},
        {[] { return std::make_unique<CDynamicSFZ>(nullptr); }, 16517, {285, 158, 34, 11, 11, 11}, 20},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::unique_ptr<CDynamicSymbol> symbol = cases[i].make();
        EXPECT_EQ(symbol->GetToolId(), cases[i].toolId);
        EXPECT_EQ(symbol->GetReferences(), cases[i].references);
        EXPECT_EQ(symbol->GetLimit(), cases[i].limit);
    }
}

TEST(DynamicSymbol, SizeGatesHoldAtTheirBounds) {
    // Each case draws one mark on its own page and classifies its box with the features of the references.
    struct Case {
        const char* what;
        std::function<TPixelRect(TMarkPage&)> draw;
        bool matches;
    };
    const auto p = [](int width, int height) {
        return [=](TMarkPage& page) { return DrawP(page, 40, 40, width, height); };
    };
    const std::vector<Case> pCases = {
        {"p one spacing wide", p(20, 36), true},   {"p just under 2.8 spacings wide", p(55, 36), true},
        {"p 2.8 spacings wide", p(56, 36), false}, {"p under one spacing wide", p(19, 36), false},
        {"p 1.4 spacings high", p(24, 28), true},  {"p under 1.4 spacings high", p(24, 27), false},
    };
    for (const Case& c : pCases) {
        SCOPED_TRACE(c.what);
        TMarkPage page;
        CDynamicP symbol(nullptr);
        const TPixelRect box = c.draw(page);
        page.Bind(symbol);
        EXPECT_EQ(symbol.Classify(box, 0, FeaturesOf(symbol)) >= 0, c.matches);
    }

    // An f whose stroke stops 3 rows below the box's top, so no column is black over the whole height.
    const auto f = [](int height) {
        return [=](TMarkPage& page) {
            page.Fill(48, 43, 53, 40 + height);
            page.Fill(53, 40, 70, 45);
            page.Fill(42, 56, 64, 60);
            return TPixelRect{42, 40, 70, 40 + height};
        };
    };
    const std::vector<Case> fCases = {
        {"f two spacings high", f(40), true},
        {"f under two spacings high", f(39), false},
        {"f four spacings high", f(80), true},
        {"f over four spacings high", f(81), false},
    };
    for (const Case& c : fCases) {
        SCOPED_TRACE(c.what);
        TMarkPage page;
        CDynamicF symbol(nullptr);
        const TPixelRect box = c.draw(page);
        page.Bind(symbol);
        EXPECT_EQ(symbol.Classify(box, 0, FeaturesOf(symbol)) >= 0, c.matches);
    }
}

TEST(DynamicSymbol, FeatureDistanceDecidesBeforeTheShapeAndScoresTheTruncatedDistance) {
    TMarkPage page;
    CDynamicP symbol(nullptr);
    const TPixelRect box = DrawP(page, 40, 40);
    page.Bind(symbol);
    TMarkFeatures features = FeaturesOf(symbol);
    EXPECT_EQ(symbol.Classify(box, 0, features), 0);
    features.f[0] += 33;
    features.f[1] -= 44; // distance 55
    EXPECT_EQ(symbol.Classify(box, 0, features), 55);
    features.f[1] -= 16; // distance about 70.7, over the limit 60
    EXPECT_EQ(symbol.Classify(box, 0, features), -1);
    // f6 of a p is never 0.
    features = FeaturesOf(symbol);
    features.f[5] = 0;
    EXPECT_EQ(symbol.Classify(box, 0, features), -1);
}

TEST(DynamicSymbol, PTestTakesADrawnPAndRefusesABlock) {
    TMarkPage page;
    CLetterProbe probe;
    const TPixelRect p = DrawP(page, 20, 40);
    page.Fill(100, 40, 124, 76);
    // A p turned over left to right: its stem stands right of the bowl.
    page.Fill(180, 40, 184, 76);
    page.Fill(160, 40, 180, 44);
    page.Fill(160, 56, 180, 60);
    page.Fill(160, 40, 164, 60);
    page.Bind(probe);
    EXPECT_TRUE(probe.TestP(p, kSpacing));
    EXPECT_FALSE(probe.TestP(TPixelRect{100, 40, 124, 76}, kSpacing));
    EXPECT_FALSE(probe.TestP(TPixelRect{160, 40, 184, 76}, kSpacing));
    EXPECT_FALSE(probe.TestP(TPixelRect{20, 40, 24, 76}, kSpacing)); // the stem alone
}

TEST(DynamicSymbol, MTestCountsExactlyThreeStems) {
    TMarkPage page;
    CLetterProbe probe;
    const TPixelRect three = DrawM(page, 20, 20);
    const TPixelRect four = DrawM(page, 20, 80, 4);
    // Three stems whose middle arch starts a spacing below the first stem's top.
    page.Fill(140, 20, 144, 44);
    page.Fill(140, 20, 156, 24);
    page.Fill(152, 20, 156, 44);
    page.Fill(156, 40, 164, 44);
    page.Fill(164, 20, 168, 44);
    page.Bind(probe);
    // The stems lie in the left half of a box twice the m's width.
    const auto doubled = [](TPixelRect box) {
        return TPixelRect{box.left, box.top, box.left + 90, box.bottom};
    };
    EXPECT_TRUE(probe.TestM(doubled(three), kSpacing));
    EXPECT_FALSE(probe.TestM(doubled(four), kSpacing));
    EXPECT_FALSE(probe.TestM(TPixelRect{140, 20, 230, 44}, kSpacing));
}

TEST(DynamicSymbol, FTestTakesAnItalicFAndRefusesAnUprightBarAcrossTheTop) {
    TMarkPage page;
    CLetterProbe probe;
    const TPixelRect f = DrawF(page, 20, 20);
    // Upright: the stroke stands left of the centre and the hook's bar runs across the top from it.
    page.Fill(108, 24, 113, 68);
    page.Fill(108, 20, 122, 24);
    page.Fill(118, 20, 122, 28);
    page.Fill(102, 36, 120, 40);
    page.Bind(probe);
    EXPECT_TRUE(probe.TestF(f, kSpacing));
    EXPECT_FALSE(probe.TestF(TPixelRect{102, 20, 122, 68}, kSpacing));
}

TEST(DynamicSymbol, DrawnTwoLetterMarksPassTheirClassify) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CDynamicSymbol>()> make;
        std::function<TPixelRect(TMarkPage&)> draw;
        std::optional<CSymbol::TReferences> features = std::nullopt; // the references' when not given
    };
    const std::vector<Case> cases = {
        {"pp", [] { return std::make_unique<CDynamicPP>(nullptr); },
         [](TMarkPage& page) {
             // Kerned tight: the second p's stem touches the first p's bowl.
             DrawP(page, 40, 40);
             DrawP(page, 64, 40);
             return TPixelRect{40, 40, 88, 76};
         }},
        {"mp", [] { return std::make_unique<CDynamicMP>(nullptr); },
         [](TMarkPage& page) {
             DrawM(page, 40, 40);
             DrawP(page, 68, 40);
             return TPixelRect{40, 40, 92, 76};
         }},
        {"mf", [] { return std::make_unique<CDynamicMF>(nullptr); },
         [](TMarkPage& page) {
             DrawM(page, 40, 66);
             DrawF(page, 70, 40);
             return TPixelRect{40, 40, 96, 90};
         }},
        {"fp", [] { return std::make_unique<CDynamicFP>(nullptr); },
         [](TMarkPage& page) {
             DrawF(page, 40, 40);
             DrawP(page, 68, 54);
             return TPixelRect{40, 40, 92, 90};
         }},
        {"ff, first reference set", [] { return std::make_unique<CDynamicFF>(nullptr); },
         [](TMarkPage& page) {
             DrawF(page, 40, 40);
             DrawF(page, 60, 40);
             return TPixelRect{40, 40, 86, 90};
         },
         CSymbol::TReferences{265, 156, 11, 12, 0, 4}},
        {"ff, second reference set", [] { return std::make_unique<CDynamicFF>(nullptr); },
         [](TMarkPage& page) {
             DrawF(page, 40, 40);
             DrawF(page, 60, 40);
             return TPixelRect{40, 40, 86, 90};
         },
         CSymbol::TReferences{250, 164, 11, 10, 0, 0}},
        {"sf", [] { return std::make_unique<CDynamicSF>(nullptr); },
         [](TMarkPage& page) {
             // A squared s: top bar, left side, a shorter middle bar, lower right side and bottom bar.
             page.Fill(40, 60, 62, 64);
             page.Fill(40, 60, 44, 84);
             page.Fill(40, 70, 54, 74);
             page.Fill(58, 70, 62, 84);
             page.Fill(40, 80, 62, 84);
             DrawF(page, 64, 46);
             return TPixelRect{40, 46, 90, 96};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMarkPage page;
        const std::unique_ptr<CDynamicSymbol> symbol = c.make();
        const TPixelRect box = c.draw(page);
        page.Bind(*symbol);
        TMarkFeatures features = FeaturesOf(*symbol);
        if (c.features)
            features.f = *c.features;
        EXPECT_EQ(symbol->Classify(box, 0, features), 0);
    }
}

TEST(DynamicSymbol, NearMissesFailTheShapeTests) {
    // The boxes of the marks above with one letter replaced; size and features still fit.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CDynamicSymbol>()> make;
        std::function<TPixelRect(TMarkPage&)> draw;
        std::optional<CSymbol::TReferences> features = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"pp with a block for the second p", [] { return std::make_unique<CDynamicPP>(nullptr); },
         [](TMarkPage& page) {
             DrawP(page, 40, 40);
             page.Fill(64, 40, 88, 76);
             return TPixelRect{40, 40, 88, 76};
         }},
        {"mp with a block for the p", [] { return std::make_unique<CDynamicMP>(nullptr); },
         [](TMarkPage& page) {
             DrawM(page, 40, 40);
             page.Fill(68, 40, 92, 76);
             return TPixelRect{40, 40, 92, 76};
         }},
        {"fp with an upright stem for the f", [] { return std::make_unique<CDynamicFP>(nullptr); },
         [](TMarkPage& page) {
             page.Fill(46, 40, 51, 90);
             page.Fill(40, 58, 62, 62);
             DrawP(page, 68, 54);
             return TPixelRect{40, 40, 92, 90};
         }},
        {"ff with a full-height stem for the second f", [] { return std::make_unique<CDynamicFF>(nullptr); },
         [](TMarkPage& page) {
             DrawF(page, 40, 40);
             page.Fill(70, 40, 75, 90);
             page.Fill(66, 60, 86, 64);
             return TPixelRect{40, 40, 86, 90};
         },
         CSymbol::TReferences{265, 156, 11, 12, 0, 4}},
        {"sf with a block for the s", [] { return std::make_unique<CDynamicSF>(nullptr); },
         [](TMarkPage& page) {
             page.Fill(40, 60, 62, 84);
             DrawF(page, 64, 46);
             return TPixelRect{40, 46, 90, 96};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMarkPage page;
        const std::unique_ptr<CDynamicSymbol> symbol = c.make();
        const TPixelRect box = c.draw(page);
        page.Bind(*symbol);
        TMarkFeatures features = FeaturesOf(*symbol);
        if (c.features)
            features.f = *c.features;
        EXPECT_EQ(symbol->Classify(box, 0, features), -1);
    }
}

TEST(DynamicSymbol, UnmatchedMarksAndUnsafeInputAnswerNoMatch) {
    TMarkPage page;
    const TPixelRect p = DrawP(page, 40, 40);
    CDynamicP symbol(nullptr);
    const TMarkFeatures features = FeaturesOf(symbol);
    EXPECT_EQ(symbol.Classify(p, 0, features), -1); // not bound to a page
    page.Bind(symbol);
    ASSERT_EQ(symbol.Classify(p, 0, features), 0);
    EXPECT_EQ(symbol.Classify(p, 1, features), -1);                              // no such stave
    EXPECT_EQ(symbol.Classify(p, -1, features), -1);                             // no such stave
    EXPECT_EQ(symbol.Classify(TPixelRect{230, 150, 300, 400}, 0, features), -1); // mostly off the page
    EXPECT_EQ(symbol.Classify(TPixelRect{-40, -40, -10, -10}, 0, features), -1);
    page.table.staves[0].spacing = 0;
    EXPECT_EQ(symbol.Classify(p, 0, features), -1);
    page.table.staves[0].spacing = kSpacing;
    std::vector<int16_t> small(8);
    symbol.Bind(&page.table, &page.rle, small);
    EXPECT_EQ(symbol.Classify(p, 0, features), -1); // the projections do not fit the buffer

    std::vector<std::unique_ptr<CDynamicSymbol>> unmatched;
    unmatched.push_back(std::make_unique<CDynamicPPPP>(nullptr));
    unmatched.push_back(std::make_unique<CDynamicPPP>(nullptr));
    unmatched.push_back(std::make_unique<CDynamicFFF>(nullptr));
    unmatched.push_back(std::make_unique<CDynamicFFFF>(nullptr));
    for (const auto& mark : unmatched) {
        page.Bind(*mark);
        EXPECT_EQ(mark->Classify(p, 0, TMarkFeatures{}), -1);
        EXPECT_EQ(mark->Classify(p, 0, features), -1);
    }
}

namespace {

// The kinds of the dynamics marks in the page result, with the index of the measure holding each.
std::vector<std::pair<int, int>> DynamicsOfPage(const CThreeStavePage& page) {
    std::vector<std::pair<int, int>> out;
    const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
    for (int s = 0; s < grid->GetSystemCount(); ++s)
        for (int m = 0; m < grid->GetSystem(s)->GetMeasureCount(); ++m) {
            const CMeasure* measure = grid->GetSystem(s)->GetMeasure(m);
            for (int i = 0; i < measure->GetChunkCount(); ++i)
                if (const auto* mark = dynamic_cast<const CDynaSymbolChunk*>(measure->GetChunk(i)))
                    out.push_back({s * 10 + m, mark->GetKind()});
        }
    return out;
}

} // namespace

TEST(DynamicSymbol, ApplyAllFilesTheKindOfEachClass) {
    struct Case {
        std::function<std::unique_ptr<CDynamicSymbol>()> make;
        int kind;
    };
    const std::vector<Case> cases = {
        {[] { return std::make_unique<CDynamicPP>(nullptr); }, 4},
        {[] { return std::make_unique<CDynamicP>(nullptr); }, 5},
        {[] { return std::make_unique<CDynamicMP>(nullptr); }, 6},
        {[] { return std::make_unique<CDynamicMF>(nullptr); }, 7},
        {[] { return std::make_unique<CDynamicF>(nullptr); }, 8},
        {[] { return std::make_unique<CDynamicFF>(nullptr); }, 9},
        {[] { return std::make_unique<CDynamicFP>(nullptr); }, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CThreeStavePage page;
        const std::unique_ptr<CDynamicSymbol> symbol = c.make();
        symbol->AddBox(0, TPixelRect{500, 250, 540, 290});
        symbol->ApplyAll(*page.result, 0);
        const auto filed = DynamicsOfPage(page);
        ASSERT_EQ(filed.size(), 1u);
        EXPECT_EQ(filed[0].second, c.kind);
    }
}

TEST(DynamicSymbol, ApplyAllFilesOnEachItemsStaveAndSkipsSfSfzAndMissingStaves) {
    CThreeStavePage page;
    CDynamicP p(nullptr);
    p.AddBox(2, TPixelRect{600, 1050, 630, 1090});
    p.AddBox(0, TPixelRect{500, 250, 530, 290});
    p.AddBox(5, TPixelRect{700, 250, 730, 290}); // the page has three staves
    p.ApplyAll(*page.result, 0);
    const auto filed = DynamicsOfPage(page);
    ASSERT_EQ(filed.size(), 2u);
    EXPECT_NE(filed[0].first, filed[1].first); // on two staves
    EXPECT_EQ(p.GetItem(0).stave, 0);          // sorted by stave
    EXPECT_EQ(p.GetCount(), 3);

    const int before = page.document.counter.load();
    CDynamicSF sf(nullptr);
    CDynamicSFZ sfz(nullptr);
    sf.AddBox(0, TPixelRect{800, 250, 840, 290});
    sfz.AddBox(1, TPixelRect{800, 650, 840, 690});
    sf.ApplyAll(*page.result, 0);
    sfz.ApplyAll(*page.result, 0);
    EXPECT_EQ(page.document.counter.load(), before);
    EXPECT_EQ(DynamicsOfPage(page).size(), 2u);
    EXPECT_EQ(CDynamicSymbol::KindOfToolId(sf.GetToolId()), -1);
    EXPECT_EQ(CDynamicSymbol::KindOfToolId(sfz.GetToolId()), -1);
}
