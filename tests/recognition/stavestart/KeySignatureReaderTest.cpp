#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/stavestart/AccidentalShapes.h"
#include "recognition/stavestart/KeySignatureReader.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/stavestart/AccidentalPage.h"

namespace {

using TProfileTable = std::vector<int16_t>;

TShortRect Rect(int left, int top, int right, int bottom) {
    TShortRect r;
    r.Set(left, top, right, bottom);
    return r;
}

} // namespace

TEST(AccidentalShapes, PeakSearchesAndUnimodality) {
    struct TCase {
        const char* name;
        TProfileTable profile;
        int first;   // FindFirstPeak(profile, max, 2)
        int last;    // FindLastPeak(profile, size - 1, max, 2)
        bool single; // IsUnimodal over the whole profile
    };
    const std::vector<TCase> cases = {
        {"rising", {1, 2, 3, 5, 8}, 4, 4, true},
        {"falling", {8, 5, 3, 2, 1}, 0, 0, true},
        {"one hump", {0, 3, 9, 4, 1}, 2, 2, true},
        // An earlier hump above max - 2 that falls below it again ends the walk at its top.
        {"two humps", {0, 8, 1, 0, 9, 2}, 1, 4, false},
        {"plateau then fall", {2, 6, 6, 6, 1}, 1, 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        int max = 0;
        for (int v : c.profile)
            max = std::max(max, v);
        EXPECT_EQ(FindFirstPeak(c.profile, max, 2), c.first);
        EXPECT_EQ(FindLastPeak(c.profile, int(c.profile.size()) - 1, max, 2), c.last);
        EXPECT_EQ(IsUnimodal(c.profile, int(c.profile.size())), c.single);
    }
    const TProfileTable hump = {0, 3, 9, 4, 1};
    EXPECT_EQ(FindLastPeak(hump, -1, 9, 2), -1);
    // Walks never leave the profile: a key that is not in it, a start beyond it, a count beyond it.
    EXPECT_EQ(FindFirstPeak(hump, 50, 1), 0);
    EXPECT_EQ(FindFirstPeak({}, 0, 1), 0);
    EXPECT_EQ(FindLastPeak(hump, 99, 9, 2), 2);
    EXPECT_EQ(FindLastPeak({}, 3, 0, 1), -1);
    EXPECT_TRUE(IsUnimodal(hump, 1000));
    EXPECT_EQ(MinInRange(hump, 1, 4), 3);
    EXPECT_EQ(MinInRange(hump, 2, 2), 9);
    EXPECT_EQ(MinInRange(hump, 9, 12), 0);
    EXPECT_EQ(CountEmptyLines(Rect(0, 10, 5, 20), hump), 1);
}

TEST(AccidentalShapes, ScoresAtTheirPassMarks) {
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Natural, 28), 0);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Natural, 29), 41);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Natural, 42), 583);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Sharp, 33), 0);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Sharp, 34), 37);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Sharp, 50), 629);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Flat, 18), 0);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Flat, 19), 55);
    EXPECT_EQ(AccidentalScoreFromPoints(EAccidentalTest::Flat, 27), 500);
}

TEST(AccidentalShapes, DrawnShapesScore) {
    TAccidentalPage page;
    page.Sharp(100, 134);
    page.Natural(200, 134);
    page.Flat(300, 134);
    ASSERT_TRUE(page.Build());
    std::vector<int16_t> buffer(1000);
    const int y = page.PositionRow(134);
    const int g = 4 * TAccidentalPage::kSpacing;
    TShortRect result;
    const int sharp = TestSharp(page.rle, Rect(100, y - 32, 120, y + 32), result, y, 10, 32, g, buffer);
    const int natural = TestNatural(page.rle, Rect(199, y - 30, 213, y + 30), result, y, 7, 30, g, buffer);
    const int flat = TestFlat(page.rle, Rect(300, y - 20, 314, y + 20), result, y, g, buffer);
    EXPECT_GT(sharp, 0);
    EXPECT_GT(natural, 0);
    EXPECT_GT(flat, 0);
}

namespace {

// Boxes of a key read after a clef box ending at column 150 of the page's stave.
std::array<TShortRect, 8> AfterClef(const TAccidentalPage& page) {
    std::array<TShortRect, 8> boxes{};
    boxes[0] = Rect(80, page.LineY(0) - 20, 150, page.LineY(4) + 20);
    return boxes;
}

} // namespace

TEST(KeySignatureReader, ThreeSharpsInTreble) {
    TAccidentalPage page;
    int x = 160;
    for (int p : {136, 133, 137})
        x = page.Sharp(x, p) + 6;
    ASSERT_TRUE(page.Build());
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    std::array<TShortRect, 8> boxes = AfterClef(page);
    EXPECT_EQ(reader.ReadKeySignature(true, 1, boxes), 0x103);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int left = 160 + 25 * i;
        EXPECT_LE(boxes[size_t(i)].left, left + 6);
        EXPECT_GE(boxes[size_t(i)].right, left + 13);
        EXPECT_LE(boxes[size_t(i)].right, left + 21);
    }
}

TEST(AccidentalShapes, RefuseBoxesThatHoldNoAccidental) {
    TAccidentalPage page;
    page.Fill(100, 200, 120, 260);
    page.Sharp(200, 134);
    ASSERT_TRUE(page.Build());
    std::vector<int16_t> buffer(1000);
    const int y = page.PositionRow(134);
    const int g = 4 * TAccidentalPage::kSpacing;
    TShortRect result = Rect(1, 2, 3, 4);
    const TShortRect filled = Rect(100, 200, 120, 260);
    EXPECT_EQ(TestSharp(page.rle, filled, result, 230, 10, 30, g, buffer), 0);
    EXPECT_EQ(TestNatural(page.rle, filled, result, 230, 10, 30, g, buffer), 0);
    EXPECT_EQ(TestFlat(page.rle, filled, result, 230, g, buffer), 0);
    // Boxes partly or wholly off the page, and boxes without width, are refused.
    for (const TShortRect& box : {Rect(-10, y - 32, 10, y + 32), Rect(790, y - 32, 810, y + 32),
                                  Rect(200, -40, 220, 20), Rect(200, y, 200, y + 10)}) {
        EXPECT_EQ(TestSharp(page.rle, box, result, y, 10, 32, g, buffer), 0);
        EXPECT_EQ(TestNatural(page.rle, box, result, y, 10, 32, g, buffer), 0);
        EXPECT_EQ(TestFlat(page.rle, box, result, y, g, buffer), 0);
    }
    EXPECT_EQ(result, Rect(1, 2, 3, 4));
    // The same sharp with one white row through its middle half.
    EXPECT_GT(TestSharp(page.rle, Rect(200, y - 32, 220, y + 32), result, y, 10, 32, g, buffer), 0);
    EXPECT_EQ(result, Rect(200, y - 32, 220, y + 32));
    TAccidentalPage cut;
    cut.Sharp(200, 134);
    for (int x = 200; x < 220; ++x)
        cut.data[size_t(cut.bitmap.height - 1 - (y + 5)) * cut.bitmap.bytesPerRow + size_t(x >> 3)] |=
            uint8_t(0x80 >> (x & 7));
    ASSERT_TRUE(cut.Build());
    EXPECT_EQ(TestSharp(cut.rle, Rect(200, y - 32, 220, y + 32), result, y, 10, 32, g, buffer), 0);
}

TEST(KeySignatureReader, KindsAndClefs) {
    // One sharp and one flat: the one further left wins, a sharp also on a near tie.
    for (bool sharpFirst : {true, false}) {
        SCOPED_TRACE(sharpFirst);
        TAccidentalPage page;
        if (sharpFirst) {
            page.Flat(page.Sharp(160, 136) + 8, 132);
        } else {
            page.Sharp(page.Flat(162, 132) + 8, 136);
        }
        ASSERT_TRUE(page.Build());
        CKeySignatureReader reader(page.rle, page.unit, page.stave);
        std::array<TShortRect, 8> boxes = AfterClef(page);
        EXPECT_EQ(reader.ReadKeySignature(true, 1, boxes), sharpFirst ? 0x101 : 0x201);
    }
    TAccidentalPage page;
    int x = 160;
    for (int p : {136, 133, 137})
        x = page.Sharp(x, p) + 6;
    ASSERT_TRUE(page.Build());
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    // A clef without tables reads nothing and leaves the boxes alone.
    std::array<TShortRect, 8> boxes = AfterClef(page);
    const std::array<TShortRect, 8> before = boxes;
    EXPECT_EQ(reader.ReadKeySignature(true, 6, boxes), 0);
    EXPECT_EQ(boxes, before);
    EXPECT_TRUE(reader.GetTriedPositions().empty());
    // The same sharps in bass-clef positions are no key there.
    EXPECT_EQ(reader.ReadKeySignature(true, 2, boxes), 0);
    // A time signature right after the clef is never read as a key.
    reader.SetTimeSignatureTest([](const TShortRect&) { return true; });
    EXPECT_EQ(reader.ReadKeySignature(true, 1, boxes), 0);
    // After a barline the time-signature test is not asked.
    EXPECT_EQ(reader.ReadKeySignature(false, 1, boxes), 0x103);
}

TEST(KeySignatureReader, OctaveRetryOnlyForCClefs) {
    // Alto flats at 131, 134 and the third engraved an octave up at 137 in place of 130.
    TAccidentalPage page;
    int x = 162;
    for (int p : {131, 134, 137})
        x = page.Flat(x, p) + 10;
    ASSERT_TRUE(page.Build());
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    std::array<TShortRect, 8> boxes = AfterClef(page);
    EXPECT_EQ(reader.ReadKeySignature(true, 4, boxes), 0x203);
    const std::vector<int>& tried = reader.GetTriedPositions();
    const auto retry = std::find(tried.begin(), tried.end(), 130);
    ASSERT_NE(retry, tried.end());
    ASSERT_NE(retry + 1, tried.end());
    EXPECT_EQ(*(retry + 1), 137);
    EXPECT_EQ(std::count(tried.begin(), tried.end(), 138), 0) << "131 is never retried";
    // The treble table has no retry: its fourth flat (134) is not looked for an octave down at 127.
    TAccidentalPage treble;
    x = 162;
    for (int p : {132, 135, 131, 127})
        x = treble.Flat(x, p) + 10;
    ASSERT_TRUE(treble.Build());
    CKeySignatureReader trebleReader(treble.rle, treble.unit, treble.stave);
    boxes = AfterClef(treble);
    EXPECT_EQ(trebleReader.ReadKeySignature(true, 1, boxes), 0x203);
    const std::vector<int>& trebleTried = trebleReader.GetTriedPositions();
    EXPECT_EQ(std::count(trebleTried.begin(), trebleTried.end(), 127), 0);
}

TEST(KeySignatureReader, SeventhFlatAtEitherF) {
    // Seven flats in the treble and the bass clef, the seventh on the upper F of the table or, as most
    // engravings have it, on the F an octave lower.
    struct TCase {
        const char* name;
        int clef;
        std::array<int, 7> positions;
    };
    const TCase cases[] = {
        {"treble, lower F", 1, {132, 135, 131, 134, 130, 133, 129}},
        {"treble, upper F", 1, {132, 135, 131, 134, 130, 133, 136}},
        {"bass, lower F", 2, {130, 133, 129, 132, 128, 131, 127}},
        {"bass, upper F", 2, {130, 133, 129, 132, 128, 131, 134}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAccidentalPage page;
        int x = 162;
        for (int p : c.positions)
            x = page.Flat(x, p) + 10;
        ASSERT_TRUE(page.Build());
        CKeySignatureReader reader(page.rle, page.unit, page.stave);
        std::array<TShortRect, 8> boxes = AfterClef(page);
        EXPECT_EQ(reader.ReadKeySignature(true, c.clef, boxes), 0x207);
        EXPECT_GE(boxes[6].left, 162 + 6 * 24 - 4);
    }
}

TEST(KeySignatureReader, FlatAfterAClefBoxThatEndsInsideItsInk) {
    // The clef's ink runs a few columns past its box's right edge, into the window of the first flat; a
    // taller stem follows, and the flat is found there.
    TAccidentalPage page;
    const int y = page.PositionRow(131);
    page.Fill(130, y - 12, 155, y + 13);
    page.Flat(168, 131);
    ASSERT_TRUE(page.Build());
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    std::array<TShortRect, 8> boxes = AfterClef(page);
    EXPECT_EQ(reader.ReadKeySignature(true, 4, boxes), 0x201);
    EXPECT_GE(boxes[0].left, 164);
    EXPECT_LE(boxes[0].left, 168);
}

TEST(KeySignatureReader, KeyRightAfterABarline) {
    // A one-accidental key close after a barline: the first window starts on the barline's last columns,
    // or in the gap before the second stroke of a double barline (the flat's window, widened by a unit to
    // the left, does so after a single barline too); the barline is the one the key follows, not a limit of
    // the search.
    struct TCase {
        const char* name;
        std::vector<std::pair<int, int>> lines; // the barline's strokes, left and right column
        int windowLeft;
    };
    const TCase cases[] = {
        {"single barline", {{200, 206}}, 206},
        {"double barline, window in the gap", {{196, 200}, {204, 206}}, 206},
        {"double barline, window from the first stroke", {{198, 202}, {206, 208}}, 203},
    };
    for (const TCase& c : cases) {
        for (const bool flat : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (flat ? ", flat" : ", sharp"));
            TAccidentalPage page;
            for (auto [left, right] : c.lines)
                page.Fill(left, page.LineY(0), right, page.LineY(4) + TAccidentalPage::kThickness);
            if (flat)
                page.Flat(214, 132);
            else
                page.Sharp(214, 136);
            ASSERT_TRUE(page.Build());
            CKeySignatureReader reader(page.rle, page.unit, page.stave);
            std::array<TShortRect, 8> boxes{};
            boxes[0] = Rect(c.windowLeft, page.LineY(0), c.windowLeft, page.LineY(4));
            EXPECT_EQ(reader.ReadKeySignature(false, 1, boxes), flat ? 0x201 : 0x101);
        }
    }
}

TEST(KeySignatureReader, NaturalsCancellingFourSharps) {
    // Four sharps in treble (136, 133, 137, 134); the naturals start at the second of them.
    for (int drawn : {3, 2, 1}) {
        SCOPED_TRACE(drawn);
        TAccidentalPage page;
        const std::array<int, 3> positions = {133, 137, 134};
        int x = 160;
        for (int k = 0; k < drawn; ++k)
            x = page.Natural(x, positions[size_t(k)]) + 8;
        ASSERT_TRUE(page.Build());
        CKeySignatureReader reader(page.rle, page.unit, page.stave);
        const int y = page.PositionRow(133);
        const std::vector<TShortRect> strokes = {Rect(160, y - 28, 162, y + 12),
                                                 Rect(170, y - 12, 172, y + 28)};
        TShortRect box = Rect(100, page.LineY(0), 150, page.LineY(4));
        const int found = reader.ReadNaturals(1, 0x104, box, strokes);
        EXPECT_EQ(found, drawn >= 2 ? 3 : 0);
        EXPECT_EQ(box.left, 160);
        if (drawn >= 2) {
            EXPECT_GE(box.right, 160 + 20 * (drawn - 1) + 10);
        }
    }
}

TEST(KeySignatureReader, PackedNaturalsWhateverTheStrokeListShows) {
    // Four sharps in treble; naturals for the last three (133, 137, 134) drawn four columns apart, as some
    // engravers pack them. The stave's stroke list may join the first natural's right stroke to the next
    // natural's left one, begin with a speck, or hold nothing: the naturals are then found by position.
    TAccidentalPage page;
    const int y = page.PositionRow(133);
    int x = 160;
    for (int p : {133, 137, 134})
        x = page.Natural(x, p) + 4;
    ASSERT_TRUE(page.Build());
    const TShortRect left = Rect(160, y - 28, 162, y + 12), right = Rect(170, y - 12, 172, y + 28);
    struct TCase {
        const char* name;
        std::vector<TShortRect> candidates;
    };
    const std::vector<TCase> cases = {
        {"strokes of the first natural", {left, right}},
        {"right stroke joined to the next natural", {left, Rect(170, y - 12, 178, y + 28)}},
        {"a speck first", {Rect(155, y + 30, 157, y + 33), left, right}},
        {"no strokes", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeySignatureReader reader(page.rle, page.unit, page.stave);
        TShortRect box = Rect(100, page.LineY(0), 150, page.LineY(4));
        EXPECT_EQ(reader.ReadNaturals(1, 0x104, box, c.candidates), 3);
        EXPECT_EQ(box.left, 160);
        EXPECT_GE(box.right, x - 4);
    }
}

TEST(KeySignatureReader, NaturalsRefusals) {
    TAccidentalPage page;
    page.Natural(160, 133);
    ASSERT_TRUE(page.Build());
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    const int y = page.PositionRow(133);
    const std::vector<TShortRect> strokes = {Rect(160, y - 28, 162, y + 12), Rect(170, y - 12, 172, y + 28)};
    struct TCase {
        const char* name;
        int clef;
        int key;
        std::vector<TShortRect> candidates;
    };
    const std::vector<TCase> cases = {
        {"no candidates", 1, 0x104, {}},
        {"one stroke", 1, 0x104, {strokes[0]}},
        {"position not in the key", 1, 0x101, strokes},
        {"flats key", 1, 0x204, strokes},
        {"clef without tables", 6, 0x104, strokes},
        {"strokes far away", 1, 0x104, {Rect(400, y - 28, 402, y + 12), Rect(410, y - 12, 412, y + 28)}},
        {"strokes side by side", 1, 0x104, {Rect(160, y - 28, 162, y + 12), Rect(170, y - 28, 172, y + 12)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TShortRect box = Rect(100, page.LineY(0), 150, page.LineY(4));
        EXPECT_EQ(reader.ReadNaturals(c.clef, c.key, box, c.candidates), 0);
        EXPECT_EQ(box.Width(), 0);
    }
}

TEST(KeySignatureReader, StavesThatCannotHoldAKey) {
    TAccidentalPage page;
    int x = 160;
    for (int p : {136, 133, 137})
        x = page.Sharp(x, p) + 6;
    ASSERT_TRUE(page.Build());
    // A stave whose lines all lie on one row, and a stave without a section.
    TStave flat = page.stave;
    for (int line = 0; line < 5; ++line)
        flat.sections[0].y[size_t(line)] = page.LineY(0);
    TStave empty;
    for (const TStave* stave : {&flat, &empty}) {
        CKeySignatureReader reader(page.rle, page.unit, *stave);
        std::array<TShortRect, 8> boxes = AfterClef(page);
        EXPECT_EQ(reader.ReadKeySignature(true, 1, boxes), 0);
        TShortRect box = Rect(100, 0, 150, 10);
        EXPECT_EQ(reader.ReadNaturals(1, 0x103, box, {}), 0);
    }
    // A reference box at the page's right edge, or beyond it.
    CKeySignatureReader reader(page.rle, page.unit, page.stave);
    for (int left : {780, 900, -200}) {
        std::array<TShortRect, 8> boxes{};
        boxes[0] = Rect(left, page.LineY(0), left + 20, page.LineY(4));
        EXPECT_EQ(reader.ReadKeySignature(true, 1, boxes), 0);
        EXPECT_EQ(reader.ReadKeySignature(false, 2, boxes), 0);
    }
}

namespace {

// A page recogniser holding an accidental page, with the symbol pass's working memory for one stave.
struct CRecognizerPage {
    explicit CRecognizerPage(TAccidentalPage& drawn) : recognizer(notifier) {
        page.reset(NewBilevelImage(drawn.bitmap.height, drawn.bitmap.width));
        std::memcpy(page->bits, drawn.data.data(),
                    std::min(drawn.data.size(), size_t(page->bytesPerRow) * size_t(drawn.bitmap.height)));
        EXPECT_TRUE(recognizer.SetPage(*page));
        recognizer.PrepareRunLengthPage(page->bits);
        buffers.AllocateMainBlock(1);
        buffers.AllocateScratch(drawn.bitmap.width, drawn.bitmap.height);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    TSymbolPassBuffers buffers;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};

} // namespace

TEST(KeySignatureReader, StaveStartKeyIsStoredAndFiled) {
    TAccidentalPage drawn;
    int x = 160;
    for (int p : {136, 133, 137})
        x = drawn.Sharp(x, p) + 6;
    CRecognizerPage page(drawn);
    ASSERT_TRUE(page.recognizer.GetRleImage().IsBuilt());
    const TShortRect clef = Rect(80, drawn.LineY(0) - 20, 150, drawn.LineY(4) + 20);
    EXPECT_EQ(page.recognizer.ReadKeySignature(page.buffers, 0, drawn.stave, 1, clef), 0x103);
    const int16_t* record = page.buffers.StartRecord(0, 0);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const int left = 160 + 25 * (i - 1);
        EXPECT_LE(record[4 * i], left + 6);
        EXPECT_GE(record[4 * i + 2], left + 13);
    }
    const CLocMgrKeySign& keys = page.recognizer.GetHub().GetKeySignManager();
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(keys.GetRecord(0).stave, 0);
    EXPECT_EQ(keys.GetRecord(0).value, 0);
    EXPECT_EQ(keys.GetRecord(0).count, 3);
    EXPECT_FALSE(keys.GetRecord(0).recognised);
    EXPECT_EQ(keys.GetAccidental(0, 2).left, record[12]);
    // No clef: nothing is read, nothing filed.
    EXPECT_EQ(page.recognizer.ReadKeySignature(page.buffers, 1, drawn.stave, 0, clef), 0);
    EXPECT_EQ(page.recognizer.ReadKeySignature(page.buffers, 200, drawn.stave, 1, clef), 0);
    EXPECT_EQ(keys.GetCount(), 1);
}

TEST(KeySignatureReader, NaturalsFromTheStavesInk) {
    TAccidentalPage drawn;
    int x = 160;
    for (int p : {133, 137, 134})
        x = drawn.Natural(x, p) + 8;
    CRecognizerPage page(drawn);
    // The ink intervals of the stave: the naturals' strokes (start, width, row-run length, middle row).
    TIntervalList& ink = page.buffers.inkLists[0];
    for (int left : {160, 170, 180, 190, 200, 210})
        ink.Append(left, 2, 40, drawn.LineY(2));
    TShortRect box = Rect(100, drawn.LineY(0), 150, drawn.LineY(4));
    EXPECT_EQ(page.recognizer.ReadNaturals(1, 0x104, box, page.buffers, 0, drawn.stave), 3);
    EXPECT_EQ(box.left, 160);
    EXPECT_EQ(page.recognizer.ReadNaturals(1, 0x104, box, page.buffers, 99, drawn.stave), 0);
}

TEST(KeySignatureReader, KeyPrintedJustBeforeABarline) {
    // Two flats in treble; a barline either right after them (the key of the section the barline opens) or
    // further on (the flats belong to something else).
    struct TCase {
        const char* what;
        int barLeft;
        bool found;
    };
    for (const TCase& c :
         {TCase{"barline right after the key", 350, true}, TCase{"barline far after", 420, false}}) {
        SCOPED_TRACE(c.what);
        TAccidentalPage drawn;
        const int keyEnd = drawn.Flat(drawn.Flat(300, 132) + 8, 135);
        ASSERT_LT(keyEnd, 350);
        drawn.Fill(c.barLeft, drawn.LineY(0), c.barLeft + 6, drawn.LineY(4) + TAccidentalPage::kThickness);
        CRecognizerPage page(drawn);
        page.buffers.ClefCode(0, 0) = 1;
        const int16_t* record = page.buffers.StartRecord(0, 0);
        const std::vector<int16_t> before(record, record + TSymbolPassBuffers::kRecordWords);
        const int x = page.recognizer.FindKeyBeforeBarline(page.buffers, 0, drawn.stave, 0, 200, c.barLeft);
        EXPECT_EQ(x >= 0, c.found);
        if (c.found) {
            EXPECT_LE(x, 300);
        }
        EXPECT_EQ(std::vector<int16_t>(record, record + TSymbolPassBuffers::kRecordWords), before)
            << "the search leaves the column's record as it was";
    }
}
