#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/CharClassifierTables.h"
#include "recognition/classifiers/CharacterNet.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextOcrEngine.h"
#include "recognition/classifiers/TextRecognizer.h"
#include "recognition/engine/Box.h"
#include "tests/recognition/classifiers/FixedCharacterNet.h"
#include "tests/recognition/classifiers/HandMadeCharClassifierTables.h"

namespace {

// Tables of a tree that routes every glyph to the leaf of className, which votes for its class or, with
// doubt, for "*"; ranges as given (none: every glyph lies inside its class).
CHandMadeCharClassifierTables RoutedTree(std::string_view className, bool doubt,
                                         std::vector<std::byte> ranges = {}) {
    CHandMadeCharClassifierTables tables;
    tables.m_tree = MakeRoutingTree(className, doubt);
    tables.m_ranges = std::move(ranges);
    return tables;
}

// Ranges that no glyph lies inside.
std::vector<std::byte> ImpossibleRanges() {
    return MakeRangeTable(-100, -100);
}

// Tables that make no tree.
class CEmptyTables : public ICharClassifierTableSource {
public:
    std::span<const std::byte> GetTreeTable() const override { return {}; }
    std::span<const std::byte> GetRangeTable() const override { return {}; }
};

void Draw(CImage& image, int32_t left, int32_t top, int32_t width, int32_t height, int value = 1) {
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = left; x < left + width; ++x)
            image.SetPixel(x, y, value);
}

// An "H" 12 wide and 24 high with strokes 3 thick, at (x, y).
void DrawH(CImage& image, int32_t x, int32_t y, int value = 1) {
    Draw(image, x, y, 3, 24, value);
    Draw(image, x + 9, y, 3, 24, value);
    Draw(image, x + 3, y + 10, 6, 3, value);
}

std::unique_ptr<CImage> Blank(int32_t width, int32_t height, int value = 0) {
    auto image = std::make_unique<CImage>(width, height);
    EXPECT_EQ(image->Fill(value), 0);
    return image;
}

TEST(TextOcrEngine, DotsAndDashesSkipTheTreeAndUnreadableBoxesEnterRejected) {
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        bool solid;
        std::string text;
        int32_t status;
        double answer;
    };
    const Case cases[] = {
        {"black 10 x 9", 10, 9, true, ".", 1, 0.25},   {"black 30 x 8", 30, 8, true, "-", 1, 0.25},
        {"5 high, neither", 5, 5, false, "*", -1, 0},  {"1 high", 30, 1, true, "*", -1, 0},
        {"wider than 350", 351, 20, true, "*", -1, 0},
    };
    for (const Case& c : cases) {
        CEmptyTables empty;
        CTextOcrEngine engine(&empty);
        std::unique_ptr<CImage> glyph = Blank(c.width, c.height);
        if (c.solid) {
            Draw(*glyph, 0, 0, c.width, c.height);
        } else {
            for (int32_t i = 0; i < 5; ++i) {
                glyph->SetPixel(i, i, 1);
                glyph->SetPixel(4 - i, i, 1);
            }
        }
        tagOcrChar record;
        const double answer =
            engine.RecognizeGlyphBox(*glyph, {100, 50, 100 + c.width, 50 + c.height}, record, true);
        EXPECT_DOUBLE_EQ(answer, c.answer) << c.what;
        ASSERT_EQ(engine.GetCharList().size(), 1u) << c.what;
        const tagOcrChar& read = engine.GetCharList().front();
        EXPECT_EQ(read.text, c.text) << c.what;
        EXPECT_EQ(read.status, c.status) << c.what;
        EXPECT_EQ(read.GetRect(), (TPixelRect{100, 50, 100 + c.width, 50 + c.height})) << c.what;
    }
}

TEST(TextOcrEngine, TreeAnswersBecomeTextsStatusesAndAlternatives) {
    struct Case {
        const char* what;
        std::string_view className;
        bool doubt;
        bool impossibleRanges;
        std::string text;
        std::string altText;
        int32_t status;
    };
    const Case cases[] = {
        {"accepted capital", "_A", false, false, "A", "", 1},
        {"doubtful capital", "_A", true, false, "*", "_A", -1},
        {"outside its ranges", "_A", false, true, "*", "_A", -2},
        {"ß has no range test", "gs", false, true, "ß", "", 1},
        {"doubtful ß", "gs", true, false, "*", "gs", -1},
        {"punctuation class", "sq", false, false, "?", "", 1},
        {"digit", "7", false, false, "7", "", 1},
    };
    for (const Case& c : cases) {
        const CHandMadeCharClassifierTables tables = RoutedTree(
            c.className, c.doubt, c.impossibleRanges ? ImpossibleRanges() : std::vector<std::byte>());
        CTextOcrEngine engine(&tables);
        ASSERT_TRUE(engine.GetClassifier().IsLoaded()) << c.what;
        std::unique_ptr<CImage> glyph = Blank(12, 24);
        DrawH(*glyph, 0, 0);
        tagOcrChar record;
        engine.RecognizeGlyphBox(*glyph, {10, 5, 22, 29}, record, true);
        ASSERT_EQ(engine.GetCharList().size(), 1u) << c.what;
        const tagOcrChar& read = engine.GetCharList().front();
        EXPECT_EQ(read.text, c.text) << c.what;
        EXPECT_EQ(read.altText, c.altText) << c.what;
        EXPECT_EQ(read.status, c.status) << c.what;
    }

    // A tree without tables is not loaded: every glyph enters doubtful.
    CEmptyTables empty;
    CTextOcrEngine notLoaded(&empty);
    EXPECT_FALSE(notLoaded.GetClassifier().IsLoaded());
    std::unique_ptr<CImage> glyph = Blank(12, 24);
    DrawH(*glyph, 0, 0);
    tagOcrChar record;
    notLoaded.RecognizeGlyphBox(*glyph, {10, 5, 22, 29}, record, true);
    ASSERT_EQ(notLoaded.GetCharList().size(), 1u);
    EXPECT_EQ(notLoaded.GetCharList().front().text, "*");
    EXPECT_EQ(notLoaded.GetCharList().front().status, -1);
}

TEST(TextOcrEngine, ClassNamesMapToCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"_A", "A"},  {"sa", "'"}, {"sc", ","}, {"sq", "?"}, {"st", "="}, {"sm", "-"},
        {"sz", "sz"}, {"s", "s"},  {"a", "a"},  {"7", "7"},  {"*", "*"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(CTextOcrEngine::MapClassName(name), text) << name;
}

// A glyph 40 wide and 30 high: two hollow frames 18 wide joined at the top by a bar 4 wide. Its aspect
// (feature 0, ten times height over width) is 7; each half's is above 10.
void DrawJoinedFrames(CImage& image, int32_t x, int32_t y) {
    for (int32_t frame : {0, 22}) {
        Draw(image, x + frame, y, 18, 2);
        Draw(image, x + frame, y + 28, 18, 2);
        Draw(image, x + frame, y, 2, 30);
        Draw(image, x + frame + 16, y, 2, 30);
    }
    Draw(image, x + 18, y, 4, 3);
}

TEST(TextOcrEngine, RejectedWideGlyphIsRereadThenSplit) {
    // The run's page image holds specks inside the glyph's box that its component lacks, so the glyph is read
    // again on the page (in vain: its shape is the same) before it is split.
    CImage page(100, 60);
    ASSERT_EQ(page.Fill(0), 0);
    DrawJoinedFrames(page, 20, 10);
    for (int32_t sx : {5, 10})
        for (int32_t sy : {6, 12, 18})
            Draw(page, 20 + sx, 10 + sy, 2, 2);
    std::unique_ptr<CImage> glyph = Blank(40, 30);
    DrawJoinedFrames(*glyph, 0, 0);
    const int32_t componentInk = CTextOcrEngine::CountInk(*glyph, {0, 0, 40, 30});

    {
        // The tree reads every piece as "A"; the class ranges keep the whole glyph, too wide for an A, out.
        std::vector<std::byte> ranges = MakeRangeTable(-100000, 100000);
        SetClassRange(ranges, CCharClassifier::GetClassIndex('_', 'A'), 0, 11, 99);
        const CHandMadeCharClassifierTables tables = RoutedTree("_A", false, std::move(ranges));
        CTextOcrEngine engine(&tables);
        engine.SetPageImage(&page, 1000, 2000);
        tagOcrChar record;
        record.inkCount = componentInk;
        EXPECT_DOUBLE_EQ(engine.RecognizeGlyphBox(*glyph, {20, 10, 60, 40}, record, true), 1.0);
        const std::vector<tagOcrChar>& chars = engine.GetCharList();
        ASSERT_EQ(chars.size(), 2u);
        EXPECT_EQ(chars[0].text, "A");
        EXPECT_EQ(chars[1].text, "A");
        EXPECT_EQ(chars[0].status, 1);
        EXPECT_EQ(chars[0].GetRect(), (TPixelRect{1020, 2010, 1039, 2040})) << "left half, page coordinates";
        EXPECT_EQ(chars[1].GetRect(), (TPixelRect{1039, 2010, 1060, 2040}));
        EXPECT_EQ(record.inkCount, componentInk + 24) << "the page's ink of the box";
    }
    {
        // Every piece doubted: the weighted answer 0 lets the glyph in once, rejected, with its own box.
        const CHandMadeCharClassifierTables tables = RoutedTree("_A", true);
        CTextOcrEngine engine(&tables);
        engine.SetPageImage(&page, 1000, 2000);
        tagOcrChar record;
        record.inkCount = componentInk;
        EXPECT_DOUBLE_EQ(engine.RecognizeGlyphBox(*glyph, {20, 10, 60, 40}, record, true), 0);
        ASSERT_EQ(engine.GetCharList().size(), 1u);
        EXPECT_EQ(engine.GetCharList()[0].status, -1);
        EXPECT_EQ(engine.GetCharList()[0].GetRect(), (TPixelRect{1020, 2010, 1060, 2040}));
        EXPECT_EQ(engine.GetCharList()[0].altText, "_A");
    }
}

TEST(TextOcrEngine, RejectedGlyphIsReadAgainWithTheInkItsComponentLacks) {
    // The component: a "U" 14 wide (too narrow to split) and 24 high. On the page a separate bar stands
    // inside it and raises the ink density of the grid cell it covers (feature 107) from 19 to 69 percent.
    CImage page(60, 60);
    ASSERT_EQ(page.Fill(0), 0);
    std::unique_ptr<CImage> glyph = Blank(14, 24);
    for (CImage* image : {&page, glyph.get()}) {
        const int32_t x = image == &page ? 20 : 0;
        const int32_t y = image == &page ? 10 : 0;
        Draw(*image, x, y, 3, 24);
        Draw(*image, x + 11, y, 3, 24);
        Draw(*image, x + 3, y + 21, 8, 3);
    }
    Draw(page, 25, 14, 4, 12);
    constexpr int32_t kComponentInk = 168;
    // "A" needs a density of at least 45 in that cell.
    std::vector<std::byte> ranges = MakeRangeTable(-100000, 100000);
    SetClassRange(ranges, CCharClassifier::GetClassIndex('_', 'A'), 107, 45, 100);
    const CHandMadeCharClassifierTables tables = RoutedTree("_A", false, std::move(ranges));

    for (bool withPage : {true, false}) {
        CTextOcrEngine engine(&tables);
        if (withPage)
            engine.SetPageImage(&page, 0, 0);
        tagOcrChar record;
        record.inkCount = kComponentInk;
        engine.RecognizeGlyphBox(*glyph, {20, 10, 34, 34}, record, true);
        ASSERT_EQ(engine.GetCharList().size(), 1u);
        const tagOcrChar& read = engine.GetCharList().front();
        EXPECT_EQ(read.text, withPage ? "A" : "*");
        EXPECT_EQ(read.status, withPage ? tagOcrChar::kAcceptedReread : tagOcrChar::kOutsideRanges);
        EXPECT_EQ(read.inkCount, withPage ? kComponentInk + 48 : kComponentInk);
    }
}

TEST(TextOcrEngine, BridgeGapsFillsNarrowBlankRunsBetweenInkOfRowsAndColumns) {
    struct Case {
        const char* what;
        int32_t gap; // blank pixels between two ink pixels
        bool horizontal;
        bool filled;
    };
    const Case cases[] = {
        {"1 across", 1, true, true}, {"2 across", 2, true, true}, {"3 across", 3, true, false},
        {"1 down", 1, false, true},  {"2 down", 2, false, true},  {"3 down", 3, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CImage> image = Blank(10, 10);
        const int32_t far = 1 + c.gap + 1;
        image->SetPixel(c.horizontal ? 1 : 5, c.horizontal ? 5 : 1, 1);
        image->SetPixel(c.horizontal ? far : 5, c.horizontal ? 5 : far, 1);
        CTextOcrEngine::BridgeGaps(*image, 2);
        EXPECT_EQ(CTextOcrEngine::CountInk(*image, {0, 0, 10, 10}), 2 + (c.filled ? c.gap : 0)) << c.what;
        EXPECT_EQ(image->GetPixel(c.horizontal ? 2 : 5, c.horizontal ? 5 : 2), c.filled ? 1 : 0) << c.what;
    }

    // Blank runs open to the border stay, and a pixel filled across does not bridge down: the gaps are
    // those of the image before filling.
    std::unique_ptr<CImage> image = Blank(10, 10);
    image->SetPixel(0, 0, 1);
    image->SetPixel(3, 0, 1);
    image->SetPixel(1, 3, 1);
    CTextOcrEngine::BridgeGaps(*image, 2);
    EXPECT_EQ(CTextOcrEngine::CountInk(*image, {0, 0, 10, 10}), 5);
    EXPECT_EQ(image->GetPixel(1, 1), 0);
    EXPECT_EQ(image->GetPixel(9, 0), 0);
}

// The worn-pair page: a "k" at columns 10 to 21, then the two halves of a letter whose hairlines wore away,
// 2 pixels apart, at columns 25 to 27 and 30 to 32.
constexpr TPixelRect kWornPairBoxes[] = {{10, 100, 22, 120}, {25, 105, 28, 120}, {30, 105, 33, 120}};

void DrawWornPair(CImage& page) {
    ASSERT_EQ(page.Fill(0), 0);
    for (const TPixelRect& box : kWornPairBoxes)
        Draw(page, box.left, box.top, box.right - box.left, box.bottom - box.top);
}

struct TWornPiece {
    const char* text;
    int32_t status;
};

// Gives engine the worn-pair page's three glyphs as first read, assigns their line and merges pairs; the
// texts of the characters left.
std::string MergeWornPair(CTextOcrEngine& engine, const CImage& page, const TWornPiece (&pieces)[3]) {
    engine.SetPageImage(&page, 0, 0);
    std::vector<tagOcrChar>& chars = engine.GetCharList();
    for (size_t i = 0; i < 3; ++i) {
        tagOcrChar ch;
        ch.text = pieces[i].text;
        ch.status = pieces[i].status;
        ch.SetRect(kWornPairBoxes[i]);
        chars.push_back(ch);
    }
    engine.AssignLines();
    engine.MergePairs();
    std::string texts;
    for (const tagOcrChar& ch : chars)
        texts += ch.text;
    return texts;
}

TEST(TextOcrEngine, TwoRejectedWornPiecesOfAWordAreReadAsOneBridgedLetter) {
    // A word run (a "1" first makes a run that may be a number). The tree reads the union only with doubt,
    // naming "n": the doubted letter is taken when both pieces are rejected in a word, not beside an accepted
    // stroke nor in a run that may be a number.
    CImage page(100, 200);
    DrawWornPair(page);
    const CHandMadeCharClassifierTables tables = RoutedTree("n", true);
    struct Case {
        const char* what;
        bool withWord;
        int32_t rightStatus;
        std::string texts;
    };
    const Case cases[] = {
        {"two rejected pieces in a word", true, tagOcrChar::kDoubtful, "kn"},
        {"a rejected piece beside an accepted stroke", true, tagOcrChar::kAccepted, "k*l"},
        {"two rejected pieces that may be a number", false, tagOcrChar::kDoubtful, "1**"},
    };
    for (const Case& c : cases) {
        CTextOcrEngine engine(&tables);
        const char* right = c.rightStatus == tagOcrChar::kAccepted ? "l" : "*";
        EXPECT_EQ(MergeWornPair(engine, page,
                                {{c.withWord ? "k" : "1", tagOcrChar::kAccepted},
                                 {"*", tagOcrChar::kDoubtful},
                                 {right, c.rightStatus}}),
                  c.texts)
            << c.what;
        if (c.texts == "kn") {
            const tagOcrChar& merged = engine.GetCharList().back();
            EXPECT_EQ(merged.GetRect(), (TPixelRect{25, 105, 33, 120})) << c.what;
            EXPECT_EQ(merged.status, tagOcrChar::kAccepted) << c.what;
        }
    }
}

TEST(TextOcrEngine, AcceptedNarrowPairInAWordIsReadAsOneLetterOnlyWhenSure) {
    // A worn "n" read as "I" and "1" after a "k": the bridged union replaces the pair only when the tree is
    // sure of one small letter that is no stroke, and only for pieces a worn letter falls into (a "t" with a
    // piece beside it is only ever a worn "f").
    CImage page(100, 200);
    DrawWornPair(page);
    struct Case {
        const char* what;
        const char* treeClass;
        bool treeDoubts;
        const char* firstPiece;
        std::string texts;
    };
    const Case cases[] = {
        {"a sure letter", "n", false, "I", "kn"},
        {"a doubted letter", "n", true, "I", "kI1"},
        {"a sure stroke", "l", false, "I", "kI1"},
        {"a t and its neighbour read as another letter than f", "n", false, "t", "kt1"},
        {"a first piece no worn letter falls into", "n", false, "o", "ko1"},
    };
    for (const Case& c : cases) {
        const CHandMadeCharClassifierTables tables = RoutedTree(c.treeClass, c.treeDoubts);
        CTextOcrEngine engine(&tables);
        EXPECT_EQ(MergeWornPair(engine, page,
                                {{"k", tagOcrChar::kAccepted},
                                 {c.firstPiece, tagOcrChar::kAccepted},
                                 {"1", tagOcrChar::kAccepted}}),
                  c.texts)
            << c.what;
        if (c.texts == "kn") {
            EXPECT_EQ(engine.GetCharList().back().GetRect(), (TPixelRect{25, 105, 33, 120})) << c.what;
        }
    }
}

// A 1-bit page record in the recognisers' normal form: paper is set, ink clear.
struct TNormalFormPage {
    explicit TNormalFormPage(int32_t width, int32_t height) : image(Blank(width, height, 1)) {}
    const PageImage* Get() const { return image->GetPageImage(); }
    std::unique_ptr<CImage> image;
};

TEST(TextRecognizer, RunReadsInkAsClearBitsAndReturnsPageCoordinates) {
    TNormalFormPage page(500, 120);
    for (int32_t x : {110, 130, 150})
        DrawH(*page.image, x, 50, 0);
    const CHandMadeCharClassifierTables tables = RoutedTree("_A", false);

    CTextRecognizer recognizer(nullptr, 0, &tables);
    recognizer.Run(page.Get(), 20, 40, 420, 90);
    const std::vector<tagOcrChar>& chars = recognizer.GetCharList();
    ASSERT_EQ(chars.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chars[i].text, "A");
        EXPECT_EQ(chars[i].status, 1);
        EXPECT_EQ(chars[i].lineNumber, 101);
        EXPECT_EQ(chars[i].GetRect(), (TPixelRect{110 + 20 * int32_t(i), 50, 122 + 20 * int32_t(i), 74}));
    }

    // With ink as set bits the rectangle is one solid component too wide for a glyph: nothing is read.
    InvertImage(page.image->GetPageImage());
    CTextRecognizer wrongPolarity(nullptr, 0, &tables);
    wrongPolarity.Run(page.Get(), 20, 40, 420, 90);
    EXPECT_TRUE(wrongPolarity.GetCharList().empty());
}

TEST(TextRecognizer, RectanglesAreClippedAndOnlyOneBitPagesAreRead) {
    TNormalFormPage page(200, 100);
    DrawH(*page.image, 20, 20, 0);
    const CHandMadeCharClassifierTables tables = RoutedTree("_A", false);
    struct Case {
        const char* what;
        TPixelRect rect;
        size_t count;
    };
    const Case cases[] = {
        {"empty", {50, 50, 50, 80}, 0},
        {"inverted", {40, 50, 10, 10}, 0},
        {"wholly outside", {300, 300, 400, 400}, 0},
        {"partly outside", {-50, -50, 40, 60}, 1},
    };
    for (const Case& c : cases) {
        CTextRecognizer run(nullptr, 0, &tables);
        run.Run(page.Get(), c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        EXPECT_EQ(run.GetCharList().size(), c.count) << c.what;
        CTextRecognizer one(nullptr, 0, &tables);
        one.RecognizeCharacter(page.Get(), c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        EXPECT_EQ(one.GetCharList().size(), c.count) << c.what;
    }

    std::unique_ptr<PageImage, void (*)(PageImage*)> grey(NewImage(), FreeImage);
    ASSERT_EQ(AllocImage(grey.get(), 50, 100, kImageGrey), 0);
    CTextRecognizer notBilevel(nullptr, 0, &tables);
    notBilevel.Run(grey.get(), 0, 0, 50, 50);
    notBilevel.RecognizeCharacter(grey.get(), 0, 0, 50, 50);
    EXPECT_TRUE(notBilevel.GetCharList().empty());
    CTextRecognizer noPage(nullptr, 0, &tables);
    noPage.Run(nullptr, 0, 0, 50, 50);
    EXPECT_TRUE(noPage.GetCharList().empty());
}

TEST(TextRecognizer, OneCharacterPathTakesTheNetsDigitWhenSureOrWhenTheTreeDoubts) {
    TNormalFormPage page(100, 60);
    DrawH(*page.image, 40, 20, 0);
    struct Case {
        const char* what;
        bool doubt;
        int32_t classId;
        float margin;
        std::string text;
    };
    const Case cases[] = {
        {"sure digit over an accepted character", false, 24, 0.95f, "7"},
        {"unsure digit keeps the accepted character", false, 24, 0.85f, "A"},
        {"unsure digit over a doubted glyph", true, 24, 0.85f, "7"},
        {"digit 0", true, 17, 0.5f, "0"},
        {"not a digit", true, 34, 0.99f, "*"},
        {"net not loaded", true, 0, 0.0f, "*"},
    };
    for (const Case& c : cases) {
        const CHandMadeCharClassifierTables tables = RoutedTree("_A", c.doubt);
        CFixedNet net(c.classId, c.margin);
        CTextRecognizer recognizer(&net, 0, &tables);
        recognizer.RecognizeCharacter(page.Get(), 38, 18, 54, 46);
        ASSERT_EQ(recognizer.GetCharList().size(), 1u) << c.what;
        EXPECT_EQ(recognizer.GetCharList().front().text, c.text) << c.what;
        ASSERT_EQ(net.boxes.size(), 1u);
        EXPECT_EQ(net.boxes.front(), (TBox{38, 18, 16, 28})) << c.what;
    }

    // The library's own net, not loaded, answers the all-zero record: the tree's character stays.
    const CHandMadeCharClassifierTables tables = RoutedTree("_A", false);
    sagacor::Sagacor library;
    CTextRecognizer recognizer(&library, 0, &tables);
    recognizer.RecognizeCharacter(page.Get(), 38, 18, 54, 46);
    ASSERT_EQ(recognizer.GetCharList().size(), 1u);
    EXPECT_EQ(recognizer.GetCharList().front().text, "A");
}

TEST(TextRecognizer, NoiseRectangleFinishes) {
    // Tens of thousands of specks and small blots; the speck filter and the component cap keep the run
    // bounded.
    TNormalFormPage page(2000, 2000);
    std::mt19937 random(49);
    std::bernoulli_distribution ink(0.08);
    for (int32_t y = 0; y < 2000; ++y)
        for (int32_t x = 0; x < 2000; ++x)
            if (ink(random))
                page.image->SetPixel(x, y, 0);
    const CHandMadeCharClassifierTables tables = RoutedTree("_A", true);
    CTextRecognizer recognizer(nullptr, 0, &tables);
    recognizer.Run(page.Get(), 0, 0, 2000, 2000);
    for (const tagOcrChar& c : recognizer.GetCharList()) {
        EXPECT_GE(c.left, 0);
        EXPECT_LE(c.right, 2000);
    }
}

} // namespace
