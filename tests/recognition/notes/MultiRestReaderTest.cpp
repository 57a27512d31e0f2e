// The multi-measure rest reader on drawn measures: the bar with its end strokes, the stave-line gap that
// stops the bar, short rests drawn as rows of church-style blocks, staves of other line counts, the count
// read by a recogniser answering fixed characters, and the symbol pass's stage that files the rests of a
// stave.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/notes/MultiRestReader.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

// A recogniser that reads the given texts (and alternative texts) wherever it is run, and remembers where.
class CFixedReading : public IRestCountRecognizer {
public:
    CFixedReading(std::vector<tagOcrChar> chars, TPixelRect* asked)
        : m_chars(std::move(chars)), m_asked(asked) {}
    void Run(const PageImage*, int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        if (m_asked)
            *m_asked = TPixelRect{left, top, right, bottom};
    }
    const std::vector<tagOcrChar>& GetCharList() const override { return m_chars; }

private:
    std::vector<tagOcrChar> m_chars;
    TPixelRect* m_asked;
};

tagOcrChar Char(const std::string& text, const std::string& alternative = "") {
    tagOcrChar ch;
    ch.text = text;
    ch.altText = alternative;
    return ch;
}

TRestCountRecognizerFactory Reading(std::vector<tagOcrChar> chars, TPixelRect* asked = nullptr) {
    return [chars, asked]() { return std::make_unique<CFixedReading>(chars, asked); };
}

// The stave of TDrawnStavePage: lines 2 rows thick at rows 100, 120, ... 180 from x 20 to 380 (the second
// line at 120, the middle at 140, the fourth at 160).
constexpr int kStrokeTop = 119;
constexpr int kStrokeBottom = 163;
// A stroke from the second to the fourth line, 4 columns from x.
void Stroke(TDrawnStavePage& page, int x) {
    page.Fill(x, kStrokeTop, x + 4, kStrokeBottom);
}
// The thick bar on the middle line from x to right.
void Bar(TDrawnStavePage& page, int x, int right) {
    page.Fill(x, 133, right, 148);
}
// A multi-measure rest from x 100 to 200.
void Rest(TDrawnStavePage& page) {
    Stroke(page, 100);
    Bar(page, 104, 196);
    Stroke(page, 196);
}

const TShortRect kMeasure = Rect(20, 40, 380, 240);

// Church-style blocks from x: a longa rest from the second to the fourth line, a breve rest from the second
// to the middle line (both 12 columns wide), and a whole rest wider than a head hanging half a space from
// the second line. Each returns the x after it plus a gap of 10.
int Longa(TDrawnStavePage& page, int x, int top = 120) {
    page.Fill(x, top, x + 12, top + 42);
    return x + 22;
}
int Breve(TDrawnStavePage& page, int x) {
    page.Fill(x, 120, x + 12, 142);
    return x + 22;
}
int Whole(TDrawnStavePage& page, int x) {
    page.Fill(x, 120, x + 28, 131);
    return x + 38;
}

} // namespace

TEST(MultiRestReader, ARestWithItsStrokesIsFoundAndItsCountRead) {
    TDrawnStavePage page(400, 300);
    Rest(page);
    page.Build();
    TPixelRect asked;
    CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, page.page.get(),
                            Reading({Char("1"), Char("2")}, &asked));
    ASSERT_TRUE(reader.ReadMeasure(kMeasure));
    EXPECT_EQ(reader.GetNumber(), 12);
    EXPECT_EQ(reader.GetRestRect(), Rect(100, 120, 200, 160));
    EXPECT_DOUBLE_EQ(reader.GetLeftScore(), 1.0);
    EXPECT_DOUBLE_EQ(reader.GetBarScore(), 1.0);
    EXPECT_DOUBLE_EQ(reader.GetRightScore(), 1.0);
    // The window: the middle half of the rest, from 5 rows above the measure's top down to the top line.
    EXPECT_EQ(asked.left, 125);
    EXPECT_EQ(asked.right, 175);
    EXPECT_EQ(asked.top, 35);
    EXPECT_EQ(asked.bottom, 100);
}

// A bar that runs along most of a stave disturbs the line finder: the middle line is measured on the bar's
// edge, just off its ink, and the top line too high. The second and fourth lines still place the rest, and
// the count's window still ends on the top line.
TEST(MultiRestReader, ABarThatDisturbsTheMeasuredLinesIsStillFound) {
    TDrawnStavePage page(400, 300);
    Rest(page);
    page.Build();
    for (TStaveLines& section : page.stave.sections) {
        section.y[0] = 92;
        section.y[2] = 131;
    }
    TPixelRect asked;
    CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, page.page.get(),
                            Reading({Char("7")}, &asked));
    ASSERT_TRUE(reader.ReadMeasure(kMeasure));
    EXPECT_EQ(reader.GetNumber(), 7);
    EXPECT_EQ(reader.GetRestRect(), Rect(100, 120, 200, 160));
    EXPECT_EQ(asked.bottom, 100);
}

// On a degraded page a pore may cut through the bar and the middle line: a few columns of paper are bridged,
// a gap wider than a quarter of the spacing (5 columns here) ends the bar.
TEST(MultiRestReader, APoreThroughTheBarIsBridged) {
    for (const auto& [pore, found] : {std::pair{4, true}, std::pair{8, false}}) {
        SCOPED_TRACE(pore);
        TDrawnStavePage page(400, 300);
        Rest(page);
        for (int y = 130; y < 150; ++y)
            for (int x = 150; x < 150 + pore; ++x)
                page.ink.ink[size_t(y) * size_t(page.ink.width) + size_t(x)] = 0;
        page.Build();
        CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, page.page.get(), Reading({Char("5")}));
        EXPECT_EQ(reader.ReadMeasure(kMeasure), found);
        if (found) {
            EXPECT_EQ(reader.GetRestRect(), Rect(100, 120, 200, 160));
        }
    }
}

// On a page turned about 1.4 degrees the stave falls a row every 40 columns: under a rest 680 columns long
// its lines lie 8 rows higher at the left stroke, and 8 lower at the right one, than at the measure's centre,
// far more than a stroke's end may miss its line by. Each stroke is held against the lines where it stands,
// and the count's window ends on the top line at the rest's middle.
TEST(MultiRestReader, ARestOnATurnedPageIsFound) {
    constexpr int kWidth = 800, kFall = 40;
    TDrawnStavePage page(kWidth, 340);
    std::fill(page.ink.ink.begin(), page.ink.ink.end(), 0);
    const auto fillTurned = [&](int left, int top, int right, int bottom) {
        for (int x = left; x < right; ++x) {
            const int drop = (x - page.stave.leftEnd) / kFall;
            page.Fill(x, top + drop, x + 1, bottom + drop);
        }
    };
    for (int i = 0; i < 5; ++i)
        fillTurned(page.stave.leftEnd, 100 + 20 * i, page.stave.rightEnd, 102 + 20 * i);
    TStaveLines& right = page.stave.sections[1];
    for (int i = 0; i < 5; ++i)
        right.y[size_t(i)] += (right.x - page.stave.leftEnd) / kFall;
    fillTurned(60, kStrokeTop, 64, kStrokeBottom);
    fillTurned(64, 133, 736, 148);
    fillTurned(736, kStrokeTop, 740, kStrokeBottom);
    page.Build();
    TPixelRect asked;
    CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, page.page.get(),
                            Reading({Char("8")}, &asked));
    ASSERT_TRUE(reader.ReadMeasure(Rect(20, 40, kWidth - 20, 280)));
    EXPECT_EQ(reader.GetNumber(), 8);
    EXPECT_EQ(reader.GetRestStartX(), 60);
    EXPECT_EQ(reader.GetRestEndX(), 740);
    // The rest's middle, column 400, lies 9 rows below the stave's left end.
    EXPECT_EQ(reader.GetRestRect(), Rect(60, 129, 740, 169));
    EXPECT_EQ(asked.bottom, 109);
}

TEST(MultiRestReader, NoRestWithoutBothStrokesOrWithAGapInTheBar) {
    struct Case {
        const char* name;
        void (*draw)(TDrawnStavePage&);
    };
    const Case cases[] = {
        {"a thick bar alone", [](TDrawnStavePage& p) { Bar(p, 100, 200); }},
        {"no right stroke", [](TDrawnStavePage& p) { Stroke(p, 100), Bar(p, 104, 200); }},
        {"the stave line alone right after the left stroke",
         [](TDrawnStavePage& p) { Stroke(p, 100), Bar(p, 107, 196), Stroke(p, 196); }},
        {"the bar off the middle line",
         [](TDrawnStavePage& p) { Stroke(p, 100), p.Fill(104, 122, 196, 142), Stroke(p, 196); }},
    };
    for (const Case& c : cases) {
        TDrawnStavePage page(400, 300);
        c.draw(page);
        page.Build();
        CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, page.page.get(), Reading({Char("3")}));
        EXPECT_FALSE(reader.ReadMeasure(kMeasure)) << c.name;
    }
}

TEST(MultiRestReader, ChurchStyleBlocksSpellTheirCount) {
    struct Case {
        const char* name;
        int (*draw)(TDrawnStavePage&); // draws from x 180
        int count;                     // 0: no multi-measure rest
        int restRight = 380;           // the rest owns its measure up to the closing barline
    };
    const Case cases[] = {
        {"a breve rest", [](TDrawnStavePage& p) { return Breve(p, 180); }, 2},
        {"longa and whole", [](TDrawnStavePage& p) { return Whole(p, Longa(p, 180)); }, 5},
        {"longa, breve and whole", [](TDrawnStavePage& p) { return Whole(p, Breve(p, Longa(p, 180))); }, 7},
        {"two longas", [](TDrawnStavePage& p) { return Longa(p, Longa(p, 180)); }, 8},
        {"a longa hanging from above the stave", [](TDrawnStavePage& p) { return Longa(p, 180, 80); }, 4},
        {"blocks spread over the measure", [](TDrawnStavePage& p) { return Breve(p, Longa(p, 180) + 60); },
         6},
        {"a clef well left and a clef change well right of the blocks",
         [](TDrawnStavePage& p) { return p.Fill(40, 90, 52, 190), p.Fill(300, 95, 320, 150), Longa(p, 180); },
         4},
        {"the closing barline", [](TDrawnStavePage& p) { return p.Fill(374, 100, 377, 182), Breve(p, 180); },
         2, 374},
        {"a whole rest alone is a whole-measure rest", [](TDrawnStavePage& p) { return Whole(p, 180); }, 0},
        {"two breves, as the sides of a whole note in a space",
         [](TDrawnStavePage& p) { return Breve(p, Breve(p, 180)); }, 0},
        {"a breve before a longa", [](TDrawnStavePage& p) { return Longa(p, Breve(p, 180)); }, 0},
        {"a note head and stem just right of the block",
         [](TDrawnStavePage& p) {
             return p.Fill(200, 122, 224, 138), p.Fill(222, 70, 224, 130), Breve(p, 180);
         },
         0},
        {"ink just left of the blocks",
         [](TDrawnStavePage& p) { return p.Fill(160, 125, 170, 155), Longa(p, 180); }, 0},
        {"a block between other lines", [](TDrawnStavePage& p) { return p.Fill(180, 130, 192, 152), 192; },
         0},
        {"a breve-tall block as wide as a head",
         [](TDrawnStavePage& p) { return p.Fill(180, 120, 204, 142), 204; }, 0},
        {"a stem through a block",
         [](TDrawnStavePage& p) { return p.Fill(190, 60, 192, 142), Breve(p, 180); }, 0},
        {"a block with a ragged bottom",
         [](TDrawnStavePage& p) {
             for (int x = 180; x < 192; ++x)
                 p.Fill(x, 120, x + 1, 128 + 3 * (x - 180));
             return 192;
         },
         0},
    };
    for (const Case& c : cases) {
        TDrawnStavePage page(400, 300);
        c.draw(page);
        page.Build();
        CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, page.page.get(), Reading({Char("9")}));
        ASSERT_EQ(reader.ReadMeasure(kMeasure), c.count > 0) << c.name;
        if (c.count == 0)
            continue;
        EXPECT_EQ(reader.GetNumber(), c.count) << c.name << ": the blocks, not the characters read";
        EXPECT_EQ(reader.GetRestRect(), Rect(180, 120, c.restRight, 160)) << c.name;
    }
}

TEST(MultiRestReader, OnlyFiveLineStavesWithinTheirSectionsHoldRests) {
    TDrawnStavePage page(400, 300);
    Rest(page);
    page.Build();
    for (const int lines : {1, 4, 5}) {
        TStave stave = page.stave;
        for (TStaveLines& section : stave.sections)
            section.lineCount = lines;
        CMultiRestReader reader(*page.hub.GetRleImage(), stave, nullptr, {});
        EXPECT_EQ(reader.ReadMeasure(kMeasure), lines == 5) << lines;
        if (lines == 5) {
            EXPECT_EQ(reader.GetNumber(), CMultiRestReader::kDefaultCount) << "nothing read: 2";
        }
    }
    // A measure whose centre lies right of the stave's last section.
    CMultiRestReader reader(*page.hub.GetRleImage(), page.stave, nullptr, {});
    EXPECT_FALSE(reader.ReadMeasure(Rect(300, 40, 480, 240)));
}

TEST(MultiRestReader, TheCountFromTheCharactersRead) {
    struct Case {
        const char* name;
        std::vector<tagOcrChar> chars;
        int count;
    };
    const Case cases[] = {
        {"one and two", {Char("1"), Char("2")}, 12},
        {"nothing read", {}, 2},
        {"unreadable", {Char("*"), Char("x", "q")}, 2},
        {"zero", {Char("0")}, 2},
        {"four digits", {Char("1"), Char("2"), Char("3"), Char("4")}, 1234},
        {"five digits", {Char("1"), Char("2"), Char("3"), Char("4"), Char("5")}, 2},
        {"letters for digits", {Char("l"), Char("O")}, 10},
        {"B and g", {Char("B"), Char("g")}, 93},
        {"I and t", {Char("I"), Char("t")}, 11},
        {"the alternative of a doubtful glyph", {Char("*", "7"), Char("x")}, 7},
        {"only the first character", {Char("2x"), Char("x5")}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMultiRestReader::CountFromChars(c.chars), c.count) << c.name;
}

TEST(MultiRestReader, TheStageFilesOnlyTheRestsItFinds) {
    TDrawnStavePage page(400, 300);
    Rest(page);
    page.Build();
    const std::vector<TShortRect> measures = {Rect(20, 40, 220, 240), Rect(220, 40, 380, 240)};
    page.hub.ReadMultiMeasureRests(0, page.stave, measures, Reading({Char("1"), Char("2")}));
    CLocMgrMultiMeasureRests& rests = page.hub.GetMultiMeasureRestsManager();
    ASSERT_EQ(rests.GetCount(), 1);
    const CLocMgr::TLocMgrData& item = rests.GetItem(0);
    EXPECT_EQ(item.stave, 0);
    EXPECT_EQ(item.value, 12);
    EXPECT_EQ(item.left, 100);
    EXPECT_EQ(item.top, 120);
    EXPECT_EQ(item.right, 200);
    EXPECT_EQ(item.bottom, 160);
}
