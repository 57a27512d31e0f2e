/*
 * Feeds hand-made character boxes to the text engine and checks the lines, texts and boxes that
 * come out. CScriptedEngine loads the list through SetChars and replaces the tree's re-reading
 * with a fixed answer, while CFixedNet does the same for the character net, so that the outcome
 * depends on geometry and on these answers. Some tests run the whole pass with Assemble; others
 * call AssignLines and then one later step, which works on the lines it made. The first tests
 * cover the helpers beneath the engine: character lookup, line fitting and the running line
 * measurements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharacterNet.h"
#include "recognition/classifiers/OcrChar.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextLineMetrics.h"
#include "recognition/classifiers/TextOcrEngine.h"
#include "recognition/engine/Box.h"
#include "tests/recognition/classifiers/FixedCharacterNet.h"

namespace {

// Boxes are half-open with y growing downwards: right and bottom lie one past the last pixel, so 0
// to 12 is 12 wide. Status 1 is a glyph read at once, a higher one took several attempts, and a
// negative one was not accepted.
tagOcrChar Char(const std::string& text, int32_t left, int32_t top, int32_t right, int32_t bottom,
                int32_t status = 1, const std::string& altText = "") {
    tagOcrChar c;
    c.text = text;
    c.altText = altText;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    c.status = status;
    return c;
}

// An engine whose re-readings answer a fixed text and confidence, counting the boxes it was asked for.
class CScriptedEngine : public CTextOcrEngine {
public:
    // With these defaults a re-reading fails: an answer of 0 leaves the pieces as they were. Tests
    // that want it to succeed set the answer to 1.
    std::string rereadText = "*";
    double rereadAnswer = 0;
    std::vector<TPixelRect> rereadBoxes;

    void SetChars(std::vector<tagOcrChar> chars) { GetCharList() = std::move(chars); }
    // Joins the texts in list order, so one comparison covers reading order, dropped glyphs and
    // corrections; a rejected glyph shows up as its own text, usually "*".
    std::string Texts() const {
        std::string texts;
        for (const tagOcrChar& c : GetCharList())
            texts += c.text;
        return texts;
    }

protected:
    double Reread(const TPixelRect& box, tagOcrChar& result) override {
        rereadBoxes.push_back(box);
        result.text = rereadText;
        return rereadAnswer;
    }
};

TEST(OcrChar, ContainsComparesCharactersNotBytes) {
    EXPECT_TRUE(ContainsAnyOf("ß", "aäß"));
    EXPECT_FALSE(ContainsAnyOf("Ã", "aäß")) << "Ã shares its first byte with ä and ß";
    EXPECT_FALSE(ContainsAnyOf("", "abc"));
    // Only the first character counts: "1l" fails although its second character is in the set.
    EXPECT_TRUE(StartsWithAnyOf("l1", "lI"));
    EXPECT_FALSE(StartsWithAnyOf("1l", "lI"));
}

TEST(OcrChar, CodeToCharIsTheCharacterCodeLess31) {
    // 17 + 31 = 48 is "0", 34 + 31 = 65 is "A" and 66 + 31 = 97 is "a". Ids that lead outside
    // printable ASCII give an empty text: 0 leads to 31, 96 to 127 and 171 to 202.
    const std::pair<int32_t, std::string> cases[] = {{17, "0"}, {24, "7"}, {26, "9"}, {34, "A"},
                                                     {66, "a"}, {0, ""},   {96, ""},  {171, ""}};
    for (const auto& [id, text] : cases)
        EXPECT_EQ(CodeToChar(id), text) << id;
}

TEST(OcrChar, FitsLineByRowOverlapAndTouchesFromAbove) {
    const TPixelRect reference{0, 100, 50, 120};
    const tagOcrChar last = Char("n", 38, 100, 50, 120);
    EXPECT_TRUE(Char("a", 53, 100, 65, 120).FitsLine(reference, 20, last));
    EXPECT_TRUE(Char("a", 53, 106, 65, 126).FitsLine(reference, 20, last)) << "6 rows off, tolerance 7";
    EXPECT_FALSE(Char("a", 53, 114, 65, 134).FitsLine(reference, 20, last));
    EXPECT_FALSE(Char("a", 53, 110, 65, 110).FitsLine(reference, 20, last)) << "no height";
    // The same 50-row glyph is refused 50 columns after the line's end at 50 but accepted 30
    // columns after it, so distance matters once the height differs this much.
    EXPECT_FALSE(Char("A", 100, 100, 112, 150).FitsLine(reference, 20, last)) << "much taller and far away";
    EXPECT_TRUE(Char("A", 80, 100, 92, 150).FitsLine(reference, 20, last)) << "much taller but near";
    EXPECT_FALSE(Char("a", 10, 100, 22, 120).FitsLine(reference, 20, Char("*", 38, 100, 50, 120, -1)))
        << "left of a line that ends in a rejected glyph";
    EXPECT_TRUE(Char(".", 10, 116, 13, 119).FitsLine(reference, 20, Char("*", 38, 100, 50, 120, -1)));

    // Three conditions must hold together: the box starts right of column 50, its top lies above
    // row 100 and its bottom reaches below that row. Each refusal below breaks one of them.
    EXPECT_TRUE(Char("'", 52, 95, 55, 105).TouchesLineFromAbove(reference));
    EXPECT_FALSE(Char("'", 45, 95, 48, 105).TouchesLineFromAbove(reference)) << "not right of the line's end";
    EXPECT_FALSE(Char("'", 52, 101, 55, 105).TouchesLineFromAbove(reference)) << "not above the top";
    EXPECT_FALSE(Char("'", 52, 80, 55, 99).TouchesLineFromAbove(reference)) << "ends above the line";
}

TEST(TextLineMetrics, GapClustersFollowTheRunningMeans) {
    CTextLineMetrics line;
    for (double gap : {3.0, 3.0, 10.0, 4.0}) // 10 moves 3 to the low cluster; 4 is nearer the low mean
        line.AddGap(gap);
    // After 3, 3 the upper mean is 3. The 10 becomes the upper mean with the count carried on to
    // 3, and the old 3 starts the lower cluster with count 1; the 4 then makes that (3 + 4) / 2 =
    // 3.5.
    EXPECT_DOUBLE_EQ(line.GetUpperGap(), 10);
    EXPECT_EQ(line.GetUpperGapCount(), 3);
    EXPECT_DOUBLE_EQ(line.GetLowerGap(), 3.5);
    EXPECT_EQ(line.GetLowerGapCount(), 2);
    line.AddGap(30); // far above: both clusters merge into the low one
    EXPECT_DOUBLE_EQ(line.GetUpperGap(), 30);
    // The merge weights each mean by its count: (3 * 10 + 2 * 3.5) / 5 = 7.4. The gap of 1 added
    // next gives (5 * 7.4 + 1) / 6 = 38 / 6.
    EXPECT_DOUBLE_EQ(line.GetLowerGap(), 7.4);
    EXPECT_EQ(line.GetLowerGapCount(), 5);
    line.AddGap(1);
    EXPECT_NEAR(line.GetLowerGap(), 38.0 / 6, 1e-12);

    // Heights: integer means, values below 8 ignored; a value far below two close clusters merges them.
    CTextLineMetrics heights;
    for (int32_t h : {20, 7, 30, 8})
        heights.AddHeight(h);
    // The 7 is skipped, and 30 displaces 20 into the low cluster. The 8 lies far below both, so
    // they merge into the high one and 8 starts the low one anew; the high count ends one above
    // the three merged.
    EXPECT_EQ(heights.GetHighHeight(), 26) << "(20 + 2 * 30) / 3, truncated";
    EXPECT_EQ(heights.GetHighHeightCount(), 4);
    EXPECT_EQ(heights.GetLowHeight(), 8);
    EXPECT_EQ(heights.GetLowHeightCount(), 1);
}

TEST(TextLineMetrics, WideGapsCountAsTwentyAndLevelBaselineAnswersPointOne) {
    CTextLineMetrics line;
    line.InitFromChar(1, Char("a", 0, 100, 10, 120));
    // AddChar writes the line's id into the character, so it must be a variable. The gap here is
    // 45 - 10 = 35 columns, yet it enters the mean as 20.
    tagOcrChar far = Char("b", 45, 95, 55, 120);
    line.AddChar(far);
    EXPECT_EQ(far.lineId, 1);
    EXPECT_DOUBLE_EQ(line.GetUpperGap(), 20);
    EXPECT_EQ(line.GetReference().right, 55);

    CTextLineMetrics stacked;
    stacked.InitFromChar(1, Char("a", 0, 100, 10, 120));
    tagOcrChar same = Char("b", 0, 95, 10, 124); // its baseline point shares point 1's x
    stacked.AddChar(same);
    // Two baseline points with the same x define no slope, so the answer is the first character's
    // bottom, 120, for every x asked here, although the second character ends at 124.
    EXPECT_DOUBLE_EQ(stacked.BaselineAt(50), 120);
    EXPECT_DOUBLE_EQ(stacked.BaselineAt(-1), 120);
}

TEST(TextLineAssembly, LinesComeOutTopFirstAndUnplacedRejectsAreDropped) {
    CScriptedEngine engine;
    engine.SetChars({
        Char("a", 0, 200, 12, 220),
        Char("*", 5, 400, 20, 420, -1), // fits no line: dropped
        Char("b", 15, 200, 27, 220),
        Char("c", 50, 100, 62, 120),
        Char("d", 65, 100, 77, 120),
    });
    // Lines are made in input order and then sorted by their height on the page: "cd" at row 100
    // is numbered 101 and "ab" at row 200 is numbered 102. lineId keeps the order of creation,
    // lineNumber the reading order.
    engine.AssignLines();
    EXPECT_EQ(engine.Texts(), "cdab");
    const std::vector<tagOcrChar>& chars = engine.GetCharList();
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].lineNumber, 101);
    EXPECT_EQ(chars[1].lineNumber, 101);
    EXPECT_EQ(chars[2].lineNumber, 102);
    EXPECT_EQ(chars[0].lineId, 2) << "the upper line was made second";
}

TEST(TextLineAssembly, LineOfDashesAndDotsIsRejectedWhole) {
    // Row 200 puts the marks on a line after the letters and row 50 on one before them, so the
    // filter must find the right line at either end of the list.
    for (bool dashesLast : {true, false}) {
        CScriptedEngine engine;
        const int32_t dashY = dashesLast ? 200 : 50;
        engine.SetChars({Char("a", 0, 100, 12, 120), Char("-", 20, dashY, 30, dashY + 3),
                         Char(".", 33, dashY, 36, dashY + 3), Char("b", 15, 100, 27, 120)});
        engine.AssignLines();
        engine.FilterAlphabet();
        for (const tagOcrChar& c : engine.GetCharList())
            EXPECT_EQ(c.status, ContainsAnyOf(c.text, "-.") ? -1 : 1)
                << c.text << " dashes last " << dashesLast;
    }
}

// The character net's class ids of "0", "2", "3" and "A".
constexpr int32_t kNetZero = 17;
constexpr int32_t kNetTwo = 19;
constexpr int32_t kNetThree = 20;
constexpr int32_t kNetA = 34;

// A byte search is enough here, because ASCII digits do not occur inside a multi-byte UTF-8
// character.
bool HasDigit(const std::string& text) {
    return text.find_first_of("0123456789") != std::string::npos;
}

TEST(TextLineAssembly, RejectedGlyphsOfNumberRunsAreReadByTheNet) {
    // A worn 2: its hook rejected, its foot read as a dash, the diagonal between them lost.
    const tagOcrChar hook = Char("*", 10, 100, 24, 112, -1);
    const tagOcrChar foot = Char("-", 10, 119, 24, 123);
    struct Case {
        const char* what;
        std::vector<tagOcrChar> chars;
        int32_t classId;
        float margin;
        const char* texts; // null: no digit may come out
        // Tells apart the two ways to get no digit: the net was asked and its answer refused, or
        // the run was ruled out before the net was asked.
        bool netAsked;
    };
    // A margin of 0.8 is enough and 0.3 is not, and a sure "A" does not help either. In the stroke
    // cases the glyph's height against the stroke's 30 rows decides: 29 rows may be a digit, which
    // also turns the "l" into "1", while 18 rows are taken for a small letter and the net is never
    // asked.
    const Case cases[] = {
        {"the pieces become the net's digit", {hook, foot}, kNetTwo, 0.8f, "2", true},
        {"the net answers a letter", {hook, foot}, kNetA, 0.99f, nullptr, true},
        {"the net is unsure", {hook, foot}, kNetTwo, 0.3f, nullptr, true},
        {"a word: another letter was read",
         {hook, foot, Char("a", 30, 105, 42, 123)},
         kNetTwo,
         0.99f,
         nullptr,
         false},
        {"a worn word: too many rejected glyphs",
         {hook, foot, Char("*", 30, 100, 40, 123, -1), Char("*", 45, 100, 55, 123, -1),
          Char("*", 60, 100, 70, 123, -1)},
         kNetTwo,
         0.99f,
         nullptr,
         false},
        {"a digit beside a stroke: the stroke is a 1",
         {Char("l", 0, 100, 4, 130), Char("*", 10, 101, 22, 130, -1)},
         kNetThree,
         0.8f,
         "13",
         true},
        {"a glyph shorter than the stroke is a small letter",
         {Char("l", 0, 100, 4, 130), Char("*", 10, 112, 22, 130, -1)},
         kNetThree,
         0.99f,
         nullptr,
         false},
    };
    for (const Case& c : cases) {
        CScriptedEngine engine;
        CFixedNet net(c.classId, c.margin);
        engine.SetCharacterNet(&net);
        engine.SetChars(c.chars);
        engine.Assemble();
        // Without an expected text only the absence of digits is checked, since what remains of
        // the pieces is not the point of those cases.
        if (c.texts)
            EXPECT_EQ(engine.Texts(), c.texts) << c.what;
        else
            EXPECT_FALSE(HasDigit(engine.Texts())) << c.what << ": " << engine.Texts();
        EXPECT_EQ(!net.boxes.empty(), c.netAsked) << c.what;
    }

    // The union of the pieces is what the net reads, and it replaces them.
    CScriptedEngine engine;
    CFixedNet net(kNetTwo, 0.8f);
    engine.SetCharacterNet(&net);
    engine.SetChars({hook, foot});
    engine.Assemble();
    ASSERT_EQ(engine.GetCharList().size(), 1u);
    EXPECT_EQ(engine.GetCharList()[0].GetRect(), (TPixelRect{10, 100, 24, 123}));
    ASSERT_FALSE(net.boxes.empty());
    // TBox holds left, top, width and height, unlike TPixelRect: 24 - 10 = 14 and 123 - 100 = 23.
    EXPECT_EQ(net.boxes[0], (TBox{10, 100, 14, 23}));
}

TEST(TextLineAssembly, BracketsTheTreeCannotReadAgainMayBeTheNetsDigit) {
    // The brackets are 2 columns apart, so they may be one round glyph, but the engine's default
    // re-reading fails. A net answer of "0" replaces both and makes the "l" a "1"; an "A" is no
    // digit, so all three glyphs stay as read.
    for (const int32_t classId : {kNetZero, kNetA}) {
        CScriptedEngine engine; // the tree reads nothing again
        CFixedNet net(classId, 0.8f);
        engine.SetCharacterNet(&net);
        engine.SetChars(
            {Char("l", 0, 100, 4, 120), Char("(", 15, 100, 24, 120), Char(")", 26, 100, 32, 120)});
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), classId == kNetZero ? "10" : "l()") << "net class " << classId;
    }
}

// A line of letters 12 wide and 20 high standing on row 120, then the characters under test.
std::vector<tagOcrChar> LineWith(std::vector<tagOcrChar> tail) {
    std::vector<tagOcrChar> chars{Char("n", 0, 100, 12, 120), Char("a", 15, 100, 27, 120),
                                  Char("e", 30, 100, 42, 120)};
    chars.insert(chars.end(), tail.begin(), tail.end());
    return chars;
}

TEST(TextLineAssembly, CorrectionsByTheLinesMeasurements) {
    struct Case {
        const char* what;
        std::vector<tagOcrChar> chars;
        std::string texts;
    };
    // The line fixes a baseline at 120 and a letter height of 20. A reject 6 columns wide becomes
    // "~", one of 24 stays "*". A "p" ending at 120 has no descender and must be a "P", while one
    // reaching 130 is a true "p"; alone on its line it has no other letters to be measured against
    // and is kept. The "9" and "y" begin at row 112, low in the line, and hang 6 rows below it, so
    // they become commas. The 5 by 6 "x" is too small for a letter and is rejected.
    const Case cases[] = {
        {"narrow reject", LineWith({Char("*", 45, 100, 51, 120, -1)}), "nae~"},
        {"wide reject", LineWith({Char("*", 45, 100, 69, 120, -1)}), "nae*"},
        {"p on the baseline", LineWith({Char("p", 45, 90, 57, 120)}), "naeP"},
        {"p below the baseline", LineWith({Char("p", 45, 100, 57, 130)}), "naep"},
        {"lone p", {Char("p", 45, 100, 57, 130)}, "p"},
        {"lone p on its own baseline", {Char("p", 45, 90, 57, 120)}, "p"},
        {"narrow 9 at the bottom", LineWith({Char("9", 45, 112, 50, 126)}), "nae,"},
        {"y hanging below", LineWith({Char("y", 45, 112, 55, 126)}), "nae,"},
        {"tiny letter", LineWith({Char("x", 45, 110, 50, 116)}), "nae*"},
    };
    for (const Case& c : cases) {
        CScriptedEngine engine;
        engine.SetChars(c.chars);
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), c.texts) << c.what;
    }
}

TEST(TextLineAssembly, LettersShapedLikeTheirCapitalsTakeTheCaseOfTheirHeight) {
    struct Case {
        const char* what;
        std::vector<tagOcrChar> chars;
        std::string texts;
    };
    // Capitals here are 30 rows high (90 to 120) and small letters 20 (100 to 120). An "o" from
    // row 90 matches "H" and "E" and becomes "O", while one from row 100 matches the "n" and stays
    // small. With a single height and no sure capital, "S" and "U" come out small, and the "V" is
    // small beside an "l" of 30 rows.
    const Case cases[] = {
        {"o of capital height",
         {Char("H", 0, 90, 14, 120), Char("E", 17, 90, 29, 120), Char("n", 32, 100, 44, 120),
          Char("o", 47, 90, 59, 120)},
         "HEnO"},
        {"o of small height",
         {Char("H", 0, 90, 14, 120), Char("E", 17, 90, 29, 120), Char("n", 32, 100, 44, 120),
          Char("o", 47, 100, 59, 120)},
         "HEno"},
        // The first letter's height counts: the H alone is tall.
        {"O after a capital", {Char("H", 0, 90, 14, 120), Char("O", 17, 100, 29, 120)}, "Ho"},
        {"S and U of one height with no capital",
         {Char("S", 0, 100, 12, 120), Char("U", 15, 100, 27, 120)},
         "su"},
        {"V below a tall l", {Char("l", 0, 90, 4, 120), Char("V", 7, 100, 19, 120)}, "lv"},
    };
    for (const Case& c : cases) {
        CScriptedEngine engine;
        engine.SetChars(c.chars);
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), c.texts) << c.what;
    }
}

TEST(TextLineAssembly, DigitLikeLettersOfNumberLinesAreReadAsDigits) {
    struct Case {
        const char* what;
        std::vector<tagOcrChar> chars;
        std::string texts;
    };
    // A line turns into a number when a true digit stands beside the look-alikes, or by its shape,
    // as in "lO" with both glyphs 20 rows high. Height separates the rest: an "o" of 14 rows
    // beside an "l" of 20, or an "O" of 20 beside an "l" of 30, is a small letter. Another letter
    // such as "a" keeps the whole line a word, even with a "7" in it. A "*" outside its ranges
    // gives up its altText "4", but a doubtful one keeps its "*" and makes no number.
    const Case cases[] = {
        {"1O", {Char("1", 0, 100, 12, 120), Char("O", 15, 100, 27, 120)}, "10"},
        {"I7", {Char("I", 0, 100, 4, 120), Char("7", 15, 100, 27, 120)}, "17"},
        {"l then a 4 outside its ranges",
         {Char("l", 0, 100, 4, 120), Char("*", 15, 100, 27, 120, tagOcrChar::kOutsideRanges, "4")},
         "14"},
        {"ending I.", {Char("I", 0, 100, 4, 120), Char(".", 8, 116, 12, 120)}, "1."},
        {"lO", {Char("l", 0, 100, 4, 120), Char("O", 7, 100, 19, 120)}, "10"},
        {"an o as tall as the l", {Char("l", 0, 100, 4, 120), Char("o", 7, 100, 19, 120)}, "10"},
        {"lone I stays a word", {Char("I", 0, 100, 4, 120)}, "I"},
        {"II stays a word", {Char("I", 0, 100, 4, 120), Char("I", 7, 100, 11, 120)}, "II"},
        {"Ol stays a word", {Char("O", 0, 100, 12, 120), Char("l", 15, 100, 19, 120)}, "ol"},
        {"lo stays a word", {Char("l", 0, 100, 4, 120), Char("o", 7, 106, 19, 120)}, "lo"},
        {"lO of a short O stays a word", {Char("l", 0, 90, 4, 120), Char("O", 7, 100, 19, 120)}, "lo"},
        {"a letter keeps the line a word",
         {Char("l", 0, 100, 4, 120), Char("O", 7, 100, 19, 120), Char("7", 22, 100, 34, 120),
          Char("a", 37, 106, 49, 120)},
         "lO7a"},
        {"a doubtful digit stays doubtful",
         {Char("l", 0, 100, 4, 120), Char("*", 15, 100, 27, 120, tagOcrChar::kDoubtful, "3")},
         "l*"},
    };
    for (const Case& c : cases) {
        CScriptedEngine engine;
        engine.SetChars(c.chars);
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), c.texts) << c.what;
    }
}

TEST(TextLineAssembly, BracketsCloseTogetherAreReadAgainAsOneRoundGlyph) {
    for (const bool close : {true, false}) {
        CScriptedEngine engine;
        engine.rereadText = "O";
        engine.rereadAnswer = 1;
        // The opening bracket ends at 24, so the closing one follows after a gap of 2 or of 16
        // columns. Only the narrow gap leads to a re-reading, over the union of both boxes; its
        // "O" then turns into "0" because the line is a number.
        const int32_t closing = close ? 26 : 40;
        engine.SetChars({Char("l", 0, 100, 4, 120), Char("(", 15, 100, 24, 120),
                         Char(")", closing, 100, closing + 6, 120)});
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), close ? "10" : "l()") << "closing bracket at " << closing;
        if (close) {
            ASSERT_EQ(engine.rereadBoxes.size(), 1u);
            EXPECT_EQ(engine.rereadBoxes[0], (TPixelRect{15, 100, 32, 120}));
        }
    }
}

TEST(TextLineAssembly, PairsJoinThroughRereadingAndRereadGlyphsCoverTheirNeighbours) {
    CScriptedEngine engine;
    engine.rereadText = "m";
    engine.rereadAnswer = 1;
    engine.SetChars(LineWith({Char("*", 45, 100, 52, 120, -1), Char("*", 54, 100, 60, 120, -1)}));
    engine.AssignLines();
    engine.MergePairs();
    ASSERT_EQ(engine.rereadBoxes.size(), 1u);
    EXPECT_EQ(engine.rereadBoxes[0], (TPixelRect{45, 100, 60, 120}));
    ASSERT_EQ(engine.GetCharList().size(), 4u);
    const tagOcrChar& joined = engine.GetCharList().back();
    EXPECT_EQ(joined.text, "m");
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.GetRect(), (TPixelRect{45, 100, 60, 120}));

    // A failed re-reading keeps both pieces; two glyphs that took several attempts are not re-read.
    CScriptedEngine failing;
    failing.SetChars(LineWith({Char("*", 45, 100, 52, 120, -1), Char("*", 54, 100, 60, 120, -1)}));
    failing.AssignLines();
    failing.MergePairs();
    EXPECT_EQ(failing.GetCharList().size(), 5u);
    tagOcrChar w = Char("r", 0, 0, 5, 10, 2);
    // Both glyphs have status 2, so the merge answers 0 without asking for a re-reading; the
    // single box recorded is the one from MergePairs above.
    EXPECT_EQ(failing.MergeAndRecognize(w, Char("n", 5, 0, 10, 10, 2)), 0);
    EXPECT_EQ(failing.rereadBoxes.size(), 1u);

    // A re-read glyph that covers at least half of its neighbour removes it, on either side.
    for (bool firstReread : {true, false}) {
        CScriptedEngine covering;
        // Columns 51 to 57 are shared, 6 of each glyph's 12, which is exactly half. The glyph with
        // status 3 is the re-read one and survives, whether it stands first or second.
        covering.SetChars(LineWith({Char("m", 45, 100, 57, 120, firstReread ? 3 : 1),
                                    Char("n", 51, 100, 63, 120, firstReread ? 1 : 3)}));
        covering.AssignLines();
        covering.MergePairs();
        EXPECT_EQ(covering.Texts(), firstReread ? "naem" : "naen");
        EXPECT_TRUE(covering.rereadBoxes.empty());
    }
}

TEST(TextLineAssembly, ShortLetterWithMoreInkOnThePageIsReread) {
    // The page image of a run placed at (1000, 500); the letter's box holds 48 pixels of ink but its own
    // component only 20, so it misses a part.
    CImage page(200, 200);
    ASSERT_EQ(page.Fill(0), 0);
    // One pixel in three is set on each row, so the 12 by 12 box holds 12 * 4 = 48 pixels. With
    // the origin at (1000, 500) it is the box of the "h" at (1045, 600).
    for (int32_t y = 100; y < 112; ++y)
        for (int32_t x = 45; x < 57; ++x)
            if ((x + y) % 3 == 0)
                page.SetPixel(x, y, 1);
    for (bool missingInk : {true, false}) {
        CScriptedEngine engine;
        engine.SetPageImage(&page, 1000, 500);
        engine.rereadText = "b";
        engine.rereadAnswer = 1;
        std::vector<tagOcrChar> chars{Char("H", 1000, 590, 1014, 620), Char("E", 1017, 590, 1029, 620),
                                      Char("n", 1030, 600, 1042, 620), Char("h", 1045, 600, 1057, 612)};
        // At 20 the component lacks 28 of the box's 48 pixels and is read again; at 48 it already
        // owns all the ink, so the "h" stays although it is just as short.
        chars.back().inkCount = missingInk ? 20 : 48;
        engine.SetChars(chars);
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), missingInk ? "HEnb" : "HEnh");
        if (missingInk) {
            ASSERT_EQ(engine.rereadBoxes.size(), 1u);
            EXPECT_EQ(engine.rereadBoxes[0], (TPixelRect{1045, 600, 1057, 612})) << "page coordinates";
        }
    }
    EXPECT_EQ(CTextOcrEngine::CountInk(page, {45, 100, 57, 112}), 48);
    EXPECT_EQ(CTextOcrEngine::CountInk(page, {-10, -10, 300, 300}), 48) << "clipped to the image";
}

// Paints rows of "#" (ink) and "." into page with the first row at y = 0.
void Paint(CImage& page, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            page.SetPixel(int32_t(x), int32_t(y), rows[y][x] == '#');
}

TEST(TextLineAssembly, StopJoinedToTheFootOfADigitIsSplitOff) {
    // An ending's "2." as printed: the stop joins the 2's foot, and the tree reads the glyph as a "z".
    const std::vector<std::string> twoWithStop = {
        ".........#####..............", ".......##########...........", "......###...######..........",
        ".....###.....######.........", "....####......######........", "....#####.....######........",
        "....#####.....######........", "....######....######........", "....#####.....######........",
        ".....###......######........", ".............#######........", ".............######.........",
        "............######..........", "...........######...........", "..........#####.............",
        "........####................", ".......###..................", "......#######...............",
        ".....#########.....##.......", "....############..###.###...", "...#######################..",
        "...###...###########.#####..", "...##.....#########..#####..", "...##.......#####.....###...",
    };
    // A "z": its top bar reaches the right edge.
    const std::vector<std::string> zed = {
        "...#######################..", "...#######################..", "..................#####.....",
        "..............#####.........", "..........#####.............", "......#####.................",
        "...#######################..", "...#######################..",
    };
    struct Case {
        const char* what;
        // The reference avoids copying the pictures; the vectors above must outlive the cases.
        const std::vector<std::string>& rows;
        const char* reread;
        const char* texts;
    };
    // The split needs both a low blob at the right and a digit at the left. The re-reading offers
    // a "2" for the real "z" too, which shows that there the shape alone prevents the split.
    const Case cases[] = {
        {"the left part is a digit", twoWithStop, "2", "2."},
        {"the left part is no digit", twoWithStop, "a", "z"},
        {"a z has ink up to its top at the right", zed, "2", "z"},
    };
    for (const Case& c : cases) {
        CImage page(40, 40);
        ASSERT_EQ(page.Fill(0), 0);
        Paint(page, c.rows);
        CScriptedEngine engine;
        engine.SetPageImage(&page, 0, 0);
        engine.rereadText = c.reread;
        engine.rereadAnswer = 1;
        engine.SetChars({Char("z", 3, 0, 26, int32_t(c.rows.size()))});
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), c.texts) << c.what;
    }

    CImage page(40, 40);
    ASSERT_EQ(page.Fill(0), 0);
    Paint(page, twoWithStop);
    CScriptedEngine engine;
    engine.SetPageImage(&page, 0, 0);
    // Above row 18 the bowl's ink ends at column 19, and columns 20 to 25 are empty; their first
    // ink is at row 18. That gives the stop's box, left 20 and top 18, bounded by the glyph's own
    // right and bottom edges.
    EXPECT_EQ(engine.FindJoinedDot({3, 0, 26, 24}), (TPixelRect{20, 18, 26, 24}))
        << "the columns right of the bowl hold ink only in the bottom rows";
    engine.SetPageImage(nullptr, 0, 0);
    EXPECT_TRUE(engine.FindJoinedDot({3, 0, 26, 24}).IsEmpty()) << "no page image";
}

TEST(TextLineAssembly, StrokesAndStrayLinesBesideNumbersAreNoPartOfThem) {
    struct Case {
        const char* what;
        std::vector<tagOcrChar> chars;
        std::string texts;
    };
    // The stroke under the "8" starts 9 rows below it and is dropped, but the same stroke under an
    // "a" is kept, as the rule is for digits only. The "_" shares columns 6 to 9 and one row with
    // the "3", so it counts as a piece of it. The dash in "1-3" stands at mid-height, 4 columns
    // clear of both digits, and stays.
    const Case cases[] = {
        {"an accent's tip cut by the box under an 8",
         {Char("8", 0, 100, 26, 134), Char("-", 14, 143, 31, 149)},
         "8"},
        {"the same under a word stays", {Char("a", 0, 112, 12, 134), Char("-", 6, 143, 23, 149)}, "a-"},
        {"the hook broken off a worn 3", {Char("_", 0, 125, 9, 128), Char("3", 6, 100, 18, 126)}, "3"},
        {"a dash between numbers stays",
         {Char("1", 0, 100, 6, 126), Char("-", 10, 111, 18, 114), Char("3", 22, 100, 34, 126)},
         "1-3"},
        {"an underscore after a word stays", {Char("a", 0, 112, 12, 126), Char("_", 8, 125, 20, 128)}, "a_"},
    };
    for (const Case& c : cases) {
        CScriptedEngine engine;
        engine.SetChars(c.chars);
        engine.Assemble();
        EXPECT_EQ(engine.Texts(), c.texts) << c.what;
    }

    // The digit takes the stroke's box.
    CScriptedEngine engine;
    engine.SetChars({Char("_", 0, 125, 9, 128), Char("3", 6, 100, 18, 126)});
    engine.Assemble();
    ASSERT_EQ(engine.GetCharList().size(), 1u);
    EXPECT_EQ(engine.GetCharList()[0].GetRect(), (TPixelRect{0, 100, 18, 128}));
}

} // namespace
