// The time-signature page pass on drawn staves with the music font's digits and signs: which boxes it asks
// the two nets about and what it files for their class ids.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/stavestart/TimeGlyphPage.h"

namespace {

constexpr int kNone = 171;
// The first stave's middle line.
constexpr int kTop2 = CTimeGlyphPage::kTop + 2 * CTimeGlyphPage::kSpacing;

// Answers class ids: the numbers net by the half asked (a half whose centre lies above the middle line of
// the nearest stave is the upper one), the common-time net with one class; every box asked is kept.
struct CClassIds : ITimeSignClassifier {
    int upper = kNone;
    int lower = kNone;
    int semicircle = kNone;
    std::vector<int> middleRows;
    std::vector<TBox> numberBoxes;
    std::vector<TBox> semicircleBoxes;

    int ClassifyNumber(const TBox& box) override {
        numberBoxes.push_back(box);
        const int centre = box.y + box.height / 2;
        int middle = middleRows.front();
        for (const int row : middleRows)
            if (std::abs(row - centre) < std::abs(middle - centre))
                middle = row;
        return centre < middle ? upper : lower;
    }
    int ClassifySemicircle(const TBox& box) override {
        semicircleBoxes.push_back(box);
        return semicircle;
    }
};

// The glyph page with a second stave below the first (both one system, as no page result places them),
// the hub's stave records, a blob finder over the page and the class-id classifier.
struct CPassPage : CTimeGlyphPage {
    static constexpr int kSecondTop = 360;

    CPassPage() {
        page.height = 520;
        page.ink.resize(size_t(page.width) * size_t(page.height), 0);
        second = LevelStave(100, 1400, kSecondTop, kSpacing, 15);
        for (int k = 0; k < 5; ++k)
            Ink(page, second.leftEnd, kSecondTop + k * kSpacing - 1, second.rightEnd + 1,
                kSecondTop + k * kSpacing + 2);
        classes.middleRows = {kTop + 2 * kSpacing, kSecondTop + 2 * kSpacing};
    }
    // A signature on the second stave.
    void StampSecond(int numerator, int denominator, int x) {
        StampNumber(numerator, x, kSecondTop + 2 * kSpacing);
        StampNumber(denominator, x, kSecondTop + 4 * kSpacing);
    }
    CLocPageHub& Hub() { return recognizer.GetHub(); }
    CLocMgrTimeSign& Times() { return Hub().GetTimeSignManager(); }
    // Builds the run-length page, the stave records and the blob finder, then runs the pass.
    void Run(bool twoStaves = false) {
        Build();
        Hub().GetOrCreateStave(0).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 10, 12, 7);
        if (twoStaves)
            Hub().GetOrCreateStave(1).GetParams().Init(&second, &recognizer.GetPageBitmap(), 10, 12, 7);
        grey.resize(page.ink.size());
        std::transform(page.ink.begin(), page.ink.end(), grey.begin(),
                       [](uint8_t ink) { return uint8_t(ink != 0 ? 0 : 255); });
        CBlobFinder finder(TGreyImage{grey.data(), page.width, page.height});
        Hub().SetBlobFinder(&finder);
        Times().SetClassifier(&classes);
        Times().RecognizePage();
        Hub().SetBlobFinder(nullptr);
    }

    TStave second;
    std::vector<uint8_t> grey;
    CClassIds classes;
};

} // namespace

TEST(TimeSignPagePass, DigitPairsAreFiledOnlyWithATimeSignatureCode) {
    struct TCase {
        const char* what;
        int upper;
        int lower;
        int numerator; // 0: nothing filed
        int denominator;
    };
    const std::vector<TCase> cases = {
        {"12 over 8", 183, 179, 12, 8},           {"3 over 4", 174, 175, 3, 4},
        {"2 over 3 has no code", 173, 174, 0, 0}, {"nothing in the upper half", kNone, 175, 0, 0},
        {"net not loaded", 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        CPassPage page;
        page.StampTime(12, 8, 700);
        page.classes.upper = c.upper;
        page.classes.lower = c.lower;
        page.Run();
        SCOPED_TRACE(c.what);
        // The pair is met at several scanned columns and classified once, in two halves around the middle
        // line that reach a quarter spacing beyond the box.
        ASSERT_EQ(page.classes.numberBoxes.size(), 2u);
        const TBox& upper = page.classes.numberBoxes[0];
        const TBox& lower = page.classes.numberBoxes[1];
        EXPECT_EQ(upper.x, lower.x);
        EXPECT_EQ(upper.y + upper.height - 1, kTop2 + 5);
        EXPECT_EQ(lower.y, kTop2 - 5);
        EXPECT_LT(upper.x, 700);
        EXPECT_GT(upper.x + upper.width, 700);
        if (c.numerator == 0) {
            EXPECT_EQ(page.Times().GetCount(), 0);
            continue;
        }
        ASSERT_EQ(page.Times().GetCount(), 1);
        const CLocMgrTimeSign::TTimeSignData& item = page.Times().GetTimeSign(0);
        EXPECT_EQ(item.numerator, c.numerator);
        EXPECT_EQ(item.denominator, c.denominator);
        ASSERT_EQ(item.boxes.size(), 1u);
        EXPECT_EQ(item.boxes[0].fromPagePass, 1);
        // The box holds both digits, grown over the ink beyond the outer lines.
        EXPECT_LE(item.left, 690);
        EXPECT_GE(item.right, 710);
        EXPECT_LE(item.top, CTimeGlyphPage::kTop);
        EXPECT_GE(item.bottom, CTimeGlyphPage::kTop + 4 * CTimeGlyphPage::kSpacing);
    }
}

TEST(TimeSignPagePass, CommonAndCutTimeAreDecidedInAStaveHighSquare) {
    struct TCase {
        const char* glyph;
        int answer;
        int denominator; // 0: nothing filed
    };
    for (const TCase& c : {TCase{"common", 125, 4}, TCase{"cut", 126, 2}, TCase{"common", kNone, 0}}) {
        CPassPage page;
        page.Stamp(c.glyph, 600, CTimeGlyphPage::kTop + 3 * CTimeGlyphPage::kSpacing);
        page.classes.semicircle = c.answer;
        page.Run();
        SCOPED_TRACE(std::string(c.glyph) + " " + std::to_string(c.answer));
        // One sign, one question, about the stave's height square around it.
        ASSERT_EQ(page.classes.semicircleBoxes.size(), 1u);
        const TBox& window = page.classes.semicircleBoxes[0];
        EXPECT_EQ(window.y, CTimeGlyphPage::kTop);
        EXPECT_EQ(window.height, 4 * CTimeGlyphPage::kSpacing);
        EXPECT_EQ(window.width, window.height);
        EXPECT_LT(window.x, 600);
        EXPECT_GT(window.x + window.width, 600);
        if (c.denominator == 0) {
            EXPECT_EQ(page.Times().GetCount(), 0);
            continue;
        }
        ASSERT_EQ(page.Times().GetCount(), 1);
        EXPECT_EQ(page.Times().GetTimeSign(0).numerator, 0);
        EXPECT_EQ(page.Times().GetTimeSign(0).denominator, c.denominator);
    }
}

TEST(TimeSignPagePass, ACommonTimeSignOverAClefOrKeyIsNotAsked) {
    for (const bool key : {false, true}) {
        CPassPage page;
        page.Stamp("common", 600, CTimeGlyphPage::kTop + 3 * CTimeGlyphPage::kSpacing);
        page.classes.semicircle = 125;
        const TPixelRect area{590, 200, 600, 280};
        if (key)
            page.Hub().GetKeySignManager().AddKey(0, 0x100, 1, std::span<const TPixelRect>(&area, 1));
        else
            page.Hub().GetClefManager().AddItem(0, area, 1);
        page.Run();
        EXPECT_TRUE(page.classes.semicircleBoxes.empty()) << key;
        EXPECT_EQ(page.Times().GetCount(), 0) << key;
    }
}

TEST(TimeSignPagePass, ReadingsMergeWithTheParsersItemsOfTheSystem) {
    // The parser read 3/4 on the first stave; the pass reads 3/4 on both: one item, the parser's, which
    // gains the box of the second stave.
    {
        CPassPage page;
        page.StampTime(3, 4, 700);
        page.StampSecond(3, 4, 700);
        page.classes.upper = 174;
        page.classes.lower = 175;
        page.Times().AddTimeSignature(true, 0, TPixelRect{690, 200, 712, 281}, 3, 4);
        page.Run(true);
        EXPECT_EQ(page.classes.numberBoxes.size(), 4u);
        ASSERT_EQ(page.Times().GetCount(), 1);
        const CLocMgrTimeSign::TTimeSignData& item = page.Times().GetTimeSign(0);
        ASSERT_EQ(item.boxes.size(), 2u);
        EXPECT_EQ(item.boxes[0].rect, (TPixelRect{690, 200, 712, 281}));
        EXPECT_EQ(item.boxes[0].fromPagePass, 0);
        EXPECT_EQ(item.boxes[1].fromPagePass, 1);
        EXPECT_GE(item.boxes[1].rect.top, CPassPage::kSecondTop - 10);
    }
    // A conflicting parser reading gives way to the pass's.
    {
        CPassPage page;
        page.StampTime(3, 4, 700);
        page.classes.upper = 174;
        page.classes.lower = 175;
        page.Times().AddTimeSignature(true, 0, TPixelRect{690, 200, 712, 281}, 8, 4);
        page.Run();
        ASSERT_EQ(page.Times().GetCount(), 1);
        EXPECT_EQ(page.Times().GetTimeSign(0).numerator, 3);
        EXPECT_TRUE(page.Times().GetTimeSign(0).AllFromPagePass());
    }
}

TEST(TimeSignPagePass, AStemToALedgerLineMakesTheDigitsANote) {
    // A stem through the pair that reaches the first ledger line above the stave belongs to a note; one
    // that stays inside the stave does not stop the pair.
    for (const bool ledger : {true, false}) {
        CPassPage page;
        page.StampTime(3, 4, 700);
        page.classes.upper = 174;
        page.classes.lower = 175;
        TShortRect stem;
        stem.Set(700, ledger ? 150 : 215, 703, 275);
        page.Hub().GetOrCreateStave(0).InsertStemBox(stem);
        page.Run();
        EXPECT_EQ(page.Times().GetCount(), ledger ? 0 : 1) << ledger;
    }
}

TEST(TimeSignPagePass, EmptyStavesAndPagesWithoutRunsFileNothing) {
    // A stave without ink asks nothing.
    {
        CPassPage page;
        page.Run();
        EXPECT_TRUE(page.classes.numberBoxes.empty());
        EXPECT_TRUE(page.classes.semicircleBoxes.empty());
        EXPECT_EQ(page.Times().GetCount(), 0);
    }
    // Without a run-length page the pass only merges the parser's items.
    {
        CPassPage page;
        page.Times().AddTimeSignature(true, 0, TPixelRect{100, 200, 130, 280}, 3, 4);
        page.Times().AddTimeSignature(true, 0, TPixelRect{110, 200, 140, 280}, 3, 4);
        page.Times().SetClassifier(&page.classes);
        page.Times().RecognizePage();
        EXPECT_EQ(page.Times().GetCount(), 1);
        EXPECT_TRUE(page.classes.numberBoxes.empty());
    }
}

TEST(TimeSignPagePass, DigitsAtThePageTopAreGrownInsideThePage) {
    // The stave's top line lies 8 rows below the page's top: the probe above the pair is clipped.
    CPassPage page;
    page.stave = LevelStave(100, 1400, 8, CTimeGlyphPage::kSpacing, 15);
    std::fill(page.page.ink.begin(), page.page.ink.end(), uint8_t(0));
    for (int k = 0; k < 5; ++k)
        Ink(page.page, 100, 8 + k * 20 - 1, 1401, 8 + k * 20 + 2);
    page.StampNumber(6, 700, 48);
    page.StampNumber(8, 700, 88);
    page.classes.upper = 177;
    page.classes.lower = 179;
    page.classes.middleRows = {48};
    page.Run();
    ASSERT_EQ(page.Times().GetCount(), 1);
    EXPECT_EQ(page.Times().GetTimeSign(0).numerator, 6);
    EXPECT_GE(page.Times().GetTimeSign(0).top, 0);
}
