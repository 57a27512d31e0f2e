// The engraved note pages: the notes lines of the expected-result files, and the chords the page driver
// files for notes-unbeamed, compared chord by chord with its expected file (note value, dots, stem, heads
// with their accidentals). The figures of every note page and copy are the quality scorer's check
// (tools/quality/engraved_check.py, ctest engraved_notes_floors).
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"
#include "tests/recognition/EngravedPages.h"
#include "tests/recognition/engine/StraightStave.h"

using namespace engraved;

namespace {

std::filesystem::path ExpectedPath(const std::string& name) {
    return std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / (name + ".expect");
}

std::string Word(const TExpectedChord& chord, int order) {
    return ChordWord(order, chord.noteValue, chord.dots, chord.down, chord.grace, chord.heads);
}

} // namespace

TEST(ExpectedNotes, ReaderTakesChordsWithTheirHeads) {
    TExpectedPage page;
    std::string error;
    ASSERT_TRUE(ReadExpectedText("system 2 row 300 brace\n"
                                 "stave treble key 0 time C\n"
                                 "stave bass key 0 time C\n"
                                 "notes 1 3 0:4..u:129# 7/16:6ug:131 7/16:3d:134bb,135x,136n,137b\n"
                                 "notes 2 3 3/4:7u:133,133-1  # a cross-staff chord\n"
                                 "notes 2 4 0:2-:131\n",
                                 page, error))
        << error;
    const std::vector<TExpectedChord>& chords = page.systems[0].chords;
    ASSERT_EQ(chords.size(), 5u);
    EXPECT_EQ(chords[0].stave, 1);
    EXPECT_EQ(chords[0].measure, 3);
    EXPECT_EQ(chords[0].noteValue, 4);
    EXPECT_EQ(chords[0].dots, 2);
    EXPECT_FALSE(chords[0].down);
    EXPECT_FALSE(chords[0].grace);
    ASSERT_EQ(chords[0].heads.size(), 1u);
    EXPECT_EQ(chords[0].heads[0].position, 129);
    EXPECT_EQ(chords[0].heads[0].accidental, 128);
    EXPECT_TRUE(chords[1].grace);
    EXPECT_EQ(chords[1].onsetNumerator, 7);
    EXPECT_EQ(chords[1].onsetDenominator, 16);
    ASSERT_EQ(chords[2].heads.size(), 4u);
    EXPECT_TRUE(chords[2].down);
    EXPECT_EQ(chords[2].heads[0].accidental, 48);
    EXPECT_EQ(chords[2].heads[1].accidental, 192);
    EXPECT_EQ(chords[2].heads[2].accidental, 8);
    EXPECT_EQ(chords[2].heads[3].accidental, 32);
    EXPECT_EQ(chords[3].stave, 2);
    EXPECT_EQ(chords[3].heads[1].staveOffset, -1);
    // Orders: the grace chord belongs to the main chord at its onset.
    EXPECT_EQ(ExpectedOrders(page.systems[0]), (std::vector<int>{0, 1, 1, 0, 0}));
    EXPECT_EQ(Word(chords[2], 1), "1:3d:134bb,135x,136n,137b");
    EXPECT_EQ(Word(chords[3], 0), "0:7u:133-1,133") << "the stave above first";
    EXPECT_EQ(Word(chords[4], 0), "0:2-:131") << "a whole note";
}

TEST(ExpectedNotes, ReaderRefusesChordsItCannotCheck) {
    const char* const chords[] = {
        "0:4u",          // no heads
        "0:4u:",         // empty head list
        "0:1u:130",      // note value below 2
        "0:8u:130",      // above 7
        "0:4:130",       // no stem direction
        "0:4ud:130",     // two directions
        "0:4-:130",      // no stem on a quarter
        "0:4....u:130",  // four dots
        "0:4uh:130",     // unknown mark
        "x:4u:130",      // onset not a number
        "1/0:4u:130",    // zero denominator
        "9:4u:130",      // onset past four wholes
        "0:4u:99",       // position out of range
        "0:4u:130s",     // unknown accidental
        "0:4u:130+2",    // stave offset of two
        "0:4u:130-1",    // a stave above the first
        "0:4u:130,,131", // empty head
    };
    for (const char* chord : chords) {
        SCOPED_TRACE(chord);
        TExpectedPage page;
        std::string error;
        EXPECT_FALSE(
            ReadExpectedText(std::string("system 1 row 10\nnotes 1 1 ") + chord + "\n", page, error));
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
    TExpectedPage page;
    std::string error;
    EXPECT_FALSE(ReadExpectedText("system 1 row 10\nnotes 2 1 0:4u:130\n", page, error)) << "stave 2 of 1";
    EXPECT_FALSE(ReadExpectedText("system 1 row 10\nnotes 1 1\n", page, error)) << "no chord";
    std::string heads = "system 1 row 10\nnotes 1 1 0:4u:130";
    for (int h = 1; h <= kMaxHeadsPerChord; ++h)
        heads += ",130";
    EXPECT_FALSE(ReadExpectedText(heads + "\n", page, error)) << "16 heads";
}

// Every committed note page reads, and its chords fill its bars: per measure and stave (a chord counted on
// every stave its heads stand on), the main chords add up to the bar, or where two voices share the stave,
// those of each stem direction do.
TEST(ExpectedNotes, EveryNotesFileReadsAndFillsItsBars) {
    const struct {
        const char* name;
        int chords;
        int bar; // in 32nds
    } pages[] = {{"notes-unbeamed", 58, 32}, {"notes-voices", 61, 32},  {"notes-grace", 50, 32},
                 {"sample-page-1", 44, 32},  {"sample-page-2", 68, 24}, {"sample-page-3", 53, 24},
                 {"sample-page-4", 41, 16},  {"sample-page-5", 46, 16}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        TExpectedPage page;
        std::string error;
        ASSERT_TRUE(ReadExpectedFile(ExpectedPath(p.name), page, error)) << error;
        int chords = 0;
        for (size_t s = 0; s < page.systems.size(); ++s) {
            const TExpectedSystem& system = page.systems[s];
            chords += int(system.chords.size());
            std::map<std::pair<int, int>, std::pair<int, int>> filled; // (measure, stave) -> 32nds up, down
            for (const TExpectedChord& chord : system.chords) {
                if (chord.grace)
                    continue;
                int length = 32 >> (chord.noteValue - 2);
                for (int d = 1, part = length / 2; d <= chord.dots; ++d, part /= 2)
                    length += part;
                std::vector<int> staves;
                for (const TExpectedHead& head : chord.heads)
                    if (std::find(staves.begin(), staves.end(), chord.stave + head.staveOffset) ==
                        staves.end())
                        staves.push_back(chord.stave + head.staveOffset);
                for (int stave : staves)
                    (chord.down ? filled[{chord.measure, stave}].second
                                : filled[{chord.measure, stave}].first) += length;
            }
            for (const auto& [cell, sums] : filled) {
                const auto [up, down] = sums;
                EXPECT_TRUE(up + down == p.bar || ((up == p.bar || up == 0) && (down == p.bar || down == 0)))
                    << "system " << s + 1 << " measure " << cell.first << " stave " << cell.second << ": "
                    << up << " up, " << down << " down";
            }
        }
        EXPECT_EQ(chords, p.chords);
    }
}

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

} // namespace

// The walk the engraved-page tests compare with: chords filed by hand into a one-stave page result (lines
// at 300..380, one measure) come back with their onset order, value, dots, stem, grace mark, heads,
// accidentals, stave offsets and head sides.
TEST(FoundChordsWalk, ReadsBackWhatThePageResultFiled) {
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
    auto box = [](int x, int y) { return TPixelRect{x - 10, y - 10, x + 10, y + 10}; };
    // A dotted eighth at x 1000 with a sharp on 129 and a head on 130 (a second), stem up; a half at 1500,
    // stem down, with a head on the stave below; a grace note before the first chord.
    CStemChunk* first = result.InsertStem(0, 1000, 5, 1, false, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(result.InsertNoteHead(0, 129, 128, 0, box(990, 375)), nullptr);
    ASSERT_NE(result.InsertNoteHead(0, 130, 0, 0, box(1010, 370)), nullptr);
    result.SetStemLength(0, first, true, TPixelRect{1000, 300, 1002, 375});
    CStemChunk* second = result.InsertStem(0, 1500, 3, 0, false, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(result.InsertNoteHead(0, 134, 32, 0, box(1490, 330)), nullptr);
    ASSERT_NE(result.InsertNoteHead(0, 136, 0, 1, box(1490, 330)), nullptr);
    result.SetStemLength(0, second, false, TPixelRect{1500, 330, 1502, 400});
    ASSERT_NE(result.InsertGraceNote(0, box(900, 370), 131), nullptr);

    const std::vector<TFoundChord> chords = FoundChords(result, {1});
    std::vector<std::string> words;
    for (const TFoundChord& chord : chords) {
        EXPECT_EQ(chord.system, 1);
        EXPECT_EQ(chord.stave, 1);
        EXPECT_EQ(chord.measure, 1);
        words.push_back(
            ChordWord(chord.order, chord.noteValue, chord.dots, chord.down, chord.grace, chord.heads));
    }
    EXPECT_EQ(words, (std::vector<std::string>{"0:5ug:131", "0:5.u:129#,130", "1:3d:134b,136+1"}));
    ASSERT_EQ(chords.size(), 3u);
    ASSERT_EQ(chords[1].sides.size(), 2u);
    EXPECT_NE(chords[1].sides[0], chords[1].sides[1]) << "the second's heads on both sides of the stem";
}

// notes-unbeamed through the page driver: every measure's chords as written in its expected file. A solid
// chord with one, two or three flags is note value 5, 6 or 7, an outline head with a stem 3; the dotted half
// has one dot and the double-dotted quarter two; every accidental reaches its head as 8, 32, 48, 128 or 192;
// the two heads of a second stand on both sides of the stem.
TEST(EngravedNotes, ExactFilingOnNotesUnbeamed) {
    TExpectedPage expected;
    std::string error;
    ASSERT_TRUE(ReadExpectedFile(ExpectedPath("notes-unbeamed"), expected, error)) << error;
    std::vector<int> stavesPerSystem;
    for (const TExpectedSystem& system : expected.systems)
        stavesPerSystem.push_back(system.staves);
    TPageImagePtr image = LoadEngravedCopy("notes-unbeamed.tif", ECopy::Clean);
    ASSERT_NE(image, nullptr);
    CEngravedRun run;
    std::vector<TFoundChord> found;
    run.SetOnApplied([&](CRecogPageResult& result) { found = FoundChords(result, stavesPerSystem); });
    ASSERT_EQ(run.Recognise(*image), 1);

    EXPECT_EQ(ChordDifferences(expected, found), "");

    // Seconds: in every filed chord, two heads a step apart on the same stave stand on opposite sides.
    int secondsWanted = 0;
    for (const TExpectedSystem& system : expected.systems)
        for (const TExpectedChord& chord : system.chords)
            for (const TExpectedHead& a : chord.heads)
                for (const TExpectedHead& b : chord.heads)
                    secondsWanted += b.position == a.position + 1 && b.staveOffset == a.staveOffset ? 1 : 0;
    int seconds = 0;
    for (const TFoundChord& chord : found)
        for (size_t a = 0; a < chord.heads.size(); ++a)
            for (size_t b = 0; b < chord.heads.size(); ++b)
                if (chord.heads[b].position == chord.heads[a].position + 1 &&
                    chord.heads[b].staveOffset == chord.heads[a].staveOffset) {
                    ++seconds;
                    EXPECT_NE(chord.sides[a], chord.sides[b])
                        << "system " << chord.system << " measure " << chord.measure << " heads "
                        << chord.heads[a].position << " and " << chord.heads[b].position;
                }
    EXPECT_EQ(seconds, secondsWanted);
}
