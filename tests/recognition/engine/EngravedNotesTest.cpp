// The engraved note pages: the notes lines of the expected-result files, the chords the page driver files
// for notes-unbeamed, compared chord by chord with its expected file (note value, dots, stem, heads with
// their accidentals), the beam groups of beams-groups and beams-piano, and the marks of marks-at-heads. The
// note figures of every note page and copy are the quality scorer's check (tools/quality/engraved_check.py,
// ctest engraved_notes_floors).
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/model/DocumentContext.h"
#include "score/model/StemChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "tests/recognition/EngravedPages.h"
#include "tests/recognition/engine/StraightStave.h"

using namespace engraved;

namespace {

std::filesystem::path ExpectedPath(const std::string& name) {
    return std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / (name + ".expect");
}

std::string Word(const TExpectedChord& chord, int order) {
    return ChordWord(order, chord.noteValue, chord.dots, chord.down, chord.grace, chord.heads, chord.rest);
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
    EXPECT_EQ(chords[0].beam, 0);
    EXPECT_TRUE(chords[0].marks.empty());
}

// Beam groups and marks follow the heads as further fields, in any order.
TEST(ExpectedNotes, ReaderTakesBeamGroupsAndMarks) {
    TExpectedPage page;
    std::string error;
    ASSERT_TRUE(ReadExpectedText("system 1 row 300\n"
                                 "notes 1 1 0:8u:130:b12 1/64:5.d:134,136:staccato_:b12:fermata^ "
                                 "3/4:4u:131:mordent^:inverted-mordent_:up-bow^:down-bow^:strong-accent_\n",
                                 page, error))
        << error;
    const std::vector<TExpectedChord>& chords = page.systems[0].chords;
    ASSERT_EQ(chords.size(), 3u);
    EXPECT_EQ(chords[0].noteValue, 8) << "a sixty-fourth";
    EXPECT_EQ(chords[0].beam, 12);
    EXPECT_TRUE(chords[0].marks.empty());
    EXPECT_EQ(chords[1].beam, 12);
    ASSERT_EQ(chords[1].heads.size(), 2u);
    EXPECT_EQ(chords[1].marks,
              (std::vector<TExpectedMark>{{EMark::Staccato, false}, {EMark::Fermata, true}}));
    EXPECT_EQ(chords[2].beam, 0);
    EXPECT_EQ(chords[2].marks, (std::vector<TExpectedMark>{{EMark::Mordent, true},
                                                           {EMark::InvertedMordent, false},
                                                           {EMark::UpBow, true},
                                                           {EMark::DownBow, true},
                                                           {EMark::StrongAccent, false}}));
    EXPECT_EQ(Word(chords[1], 1), "1:5.d:134,136") << "the chord word leaves beams and marks out";
}

// Rests with their voice, dots and position; trills and arpeggios as chord fields; multi-measure rests and
// jump signs as lines of their own.
TEST(ExpectedNotes, ReaderTakesRestsAndSmallSymbols) {
    TExpectedPage page;
    std::string error;
    ASSERT_TRUE(
        ReadExpectedText("system 2 row 300 brace\n"
                         "notes 1 1 0:2r:132 0:4.ru:136:fermata^ 3/8:7rd:124 1/2:2-:128,130:arpeggio+1\n"
                         "notes 2 1 1/2:2-:138:arpeggio-1 3/4:3d:134:trill:arpeggio\n"
                         "multirest 2 12\n"
                         "jump segno 2\n"
                         "jump coda 4\n",
                         page, error))
        << error;
    const TExpectedSystem& system = page.systems[0];
    ASSERT_EQ(system.chords.size(), 6u);
    const TExpectedChord& whole = system.chords[0];
    EXPECT_TRUE(whole.rest);
    EXPECT_EQ(whole.noteValue, 2);
    EXPECT_EQ(Word(whole, 0), "0:2r:132");
    EXPECT_TRUE(system.chords[1].rest && !system.chords[1].down);
    EXPECT_EQ(system.chords[1].dots, 1);
    EXPECT_EQ(system.chords[1].marks, (std::vector<TExpectedMark>{{EMark::Fermata, true}}));
    EXPECT_TRUE(system.chords[2].rest && system.chords[2].down);
    EXPECT_EQ(Word(system.chords[2], 2), "2:7r:124") << "a rest's word leaves its voice out";
    EXPECT_FALSE(system.chords[3].rest);
    EXPECT_TRUE(system.chords[3].arpeggio);
    EXPECT_EQ(system.chords[3].arpeggioLink, 1);
    EXPECT_EQ(system.chords[4].arpeggioLink, -1);
    EXPECT_TRUE(system.chords[5].trill && system.chords[5].arpeggio);
    EXPECT_EQ(system.chords[5].arpeggioLink, 0);
    ASSERT_EQ(system.multiRests.size(), 1u);
    EXPECT_EQ(system.multiRests[0].measure, 2);
    EXPECT_EQ(system.multiRests[0].count, 12);
    ASSERT_EQ(system.jumps.size(), 2u);
    EXPECT_EQ(system.jumps[0].kind, EJump::Segno);
    EXPECT_EQ(system.jumps[1].kind, EJump::Coda);
    EXPECT_EQ(system.jumps[1].measure, 4);

    const char* const refused[] = {
        "notes 1 1 0:8r:132",             // no sixty-fourth rest
        "notes 1 1 0:4rg:132",            // no grace rest
        "notes 1 1 0:4rx:132",            // unknown voice
        "notes 1 1 0:4r:132,134",         // two positions
        "notes 1 1 0:4r:132#",            // an accidental
        "notes 1 1 0:4r:132+1",           // on another stave
        "notes 1 1 0:4r:132:b1",          // a beamed rest
        "notes 1 1 0:4r:132:trill",       // a trill over a rest
        "notes 1 1 0:4u:130:trill:trill", // two trills
        "notes 1 1 0:4u:130:arpeggio+2",  // a link of two staves
        "notes 1 1 0:4u:130:arpeggio:arpeggio",
        "multirest 1 1", // a count below 2
        "multirest 1",   // no count
        "multirest 0 4", // measure 0
        "jump fine 2",   // unknown sign
        "jump segno",    // no measure
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ReadExpectedText(std::string("system 1 row 10\n") + line + "\n", page, error));
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(ExpectedNotes, ReaderRefusesChordsItCannotCheck) {
    const char* const chords[] = {
        "0:4u",              // no heads
        "0:4u:",             // empty head list
        "0:1u:130",          // note value below 2
        "0:9u:130",          // above 8
        "0:4:130",           // no stem direction
        "0:4ud:130",         // two directions
        "0:4-:130",          // no stem on a quarter
        "0:4....u:130",      // four dots
        "0:4uh:130",         // unknown mark
        "x:4u:130",          // onset not a number
        "1/0:4u:130",        // zero denominator
        "9:4u:130",          // onset past four wholes
        "0:4u:99",           // position out of range
        "0:4u:130s",         // unknown accidental
        "0:4u:130+2",        // stave offset of two
        "0:4u:130-1",        // a stave above the first
        "0:4u:130,,131",     // empty head
        "0:5u:130:",         // empty field
        "0:5u:130:b0",       // beam group 0
        "0:5u:130:b1:b2",    // two beam groups
        "0:5u:130:bx",       // no group number
        "0:4u:130:staccato", // a mark without its side
        "0:4u:130:wedge^",   // unknown mark
        "0:4u:130:accent^:accent^:accent^:accent^:accent^:accent^:accent^:accent^:accent^", // nine marks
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

// Every committed note page reads, and its chords and rests fill its bars: per measure and stave (a chord
// counted on its own stave and on every stave its heads stand on), the main chords add up to the bar of the
// time in force, or where two voices share the stave, those of each stem direction (a rest's voice) do.
// Every beam group holds at least two chords of one measure, and the page has the beam groups, marks, rests,
// whole notes, multi-measure rests, trills, arpeggios and jump signs its source engraves.
TEST(ExpectedNotes, EveryNotesFileReadsAndFillsItsBars) {
    const struct {
        const char* name;
        int chords; // rests included
        int groups;
        int marks;
        int rests;
        int wholes;  // whole-note chords
        int symbols; // multi-measure rests, trills, arpeggios and jump signs
    } pages[] = {{"notes-unbeamed", 58, 0, 0, 0, 0, 0},
                 {"notes-voices", 61, 0, 0, 0, 0, 0},
                 {"notes-grace", 50, 0, 0, 0, 0, 0},
                 {"sample-page-1", 44, 0, 0, 0, 4, 0},
                 {"sample-page-2", 68, 0, 0, 0, 0, 0},
                 {"sample-page-3", 53, 7, 0, 0, 0, 0},
                 {"sample-page-4", 41, 11, 0, 0, 0, 0},
                 {"sample-page-5", 46, 16, 0, 0, 0, 0},
                 {"beams-groups", 181, 50, 0, 0, 0, 0},
                 {"beams-piano", 54, 13, 0, 0, 0, 0},
                 {"ledger-heads", 30, 0, 0, 0, 0, 0},
                 {"marks-at-heads", 56, 0, 52, 0, 0, 0},
                 {"rests-all", 86, 0, 2, 60, 4, 0},
                 {"whole-notes", 37, 0, 0, 3, 30, 0},
                 {"small-symbols", 18, 0, 0, 0, 6, 8},
                 {"long-arcs", 38, 0, 0, 0, 0, 0},
                 {"long-hairpins-tuplets", 52, 5, 0, 0, 3, 0},
                 {"long-endings-octaves", 30, 0, 0, 0, 2, 0}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        TExpectedPage page;
        std::string error;
        ASSERT_TRUE(ReadExpectedFile(ExpectedPath(p.name), page, error)) << error;
        int chords = 0, groups = 0, marks = 0, rests = 0, wholes = 0, symbols = 0;
        // In 3840ths of a whole (64ths times 60), which hold the tuplets' notes; from the time in force.
        constexpr int kWhole = 3840;
        int bar = 0;
        for (size_t s = 0; s < page.systems.size(); ++s) {
            const TExpectedSystem& system = page.systems[s];
            if (!system.starts.empty() && system.starts[0].time) {
                const TExpectedStave& time = system.starts[0];
                // Common and cut time are 4/4 and 2/2.
                bar = time.denominator == 0 ? kWhole * time.numerator / 4
                                            : kWhole * time.numerator / time.denominator;
            }
            ASSERT_GT(bar, 0) << "no time signature in force";
            chords += int(system.chords.size());
            symbols += int(system.multiRests.size() + system.jumps.size());
            std::map<std::pair<int, int>, std::pair<int, int>> filled; // (measure, stave) -> lengths up, down
            std::map<std::pair<int, int>, std::vector<int>> members;   // (stave, group) -> measures
            for (const TExpectedChord& chord : system.chords) {
                marks += int(chord.marks.size());
                rests += chord.rest ? 1 : 0;
                wholes += !chord.rest && chord.noteValue == 2 ? 1 : 0;
                symbols += (chord.trill ? 1 : 0) + (chord.arpeggio ? 1 : 0);
                if (chord.beam != 0)
                    members[{chord.stave, chord.beam}].push_back(chord.measure);
                if (chord.grace)
                    continue;
                int length = kWhole >> (chord.noteValue - 2);
                for (int d = 1, part = length / 2; d <= chord.dots; ++d, part /= 2)
                    length += part;
                // A tuplet's chord lasts normal-to-number of its written value.
                const TExpectedPlace place{chord.measure, chord.onsetNumerator, chord.onsetDenominator};
                for (const TExpectedLong& tuplet : system.longs)
                    if (tuplet.kind == ELongKind::Tuplet && tuplet.stave == chord.stave &&
                        !(place < tuplet.start) && !(tuplet.stop < place)) {
                        int normal = 1;
                        while (normal * 2 < tuplet.number)
                            normal *= 2;
                        length = length * normal / tuplet.number;
                    }
                std::vector<int> staves{chord.stave};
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
                EXPECT_TRUE(up + down == bar || ((up == bar || up == 0) && (down == bar || down == 0)))
                    << "system " << s + 1 << " measure " << cell.first << " stave " << cell.second << ": "
                    << up << " up, " << down << " down";
            }
            for (const auto& [group, measures] : members) {
                EXPECT_GE(measures.size(), 2u) << "system " << s + 1 << " stave " << group.first << " group "
                                               << group.second << ": a beam of one chord";
                EXPECT_EQ(std::count(measures.begin(), measures.end(), measures[0]),
                          std::ptrdiff_t(measures.size()))
                    << "system " << s + 1 << " stave " << group.first << " group " << group.second;
            }
            groups += int(members.size());
        }
        EXPECT_EQ(chords, p.chords);
        EXPECT_EQ(groups, p.groups);
        EXPECT_EQ(marks, p.marks);
        EXPECT_EQ(rests, p.rests);
        EXPECT_EQ(wholes, p.wholes);
        EXPECT_EQ(symbols, p.symbols);
    }
}

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// A page result of one part on a 300-dpi letter page with one straight stave (lines at 300..380) and its
// measure built, for chords filed by hand.
struct TOneStaveResult {
    // The score has its document before the page result is made on it.
    TOneStaveResult() : result((score.SetDocument(&document), &score), 0) {
        result.CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result.StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        FillStraightStave(table.staves[0], 300);
        table.staveCount = 1;
        result.BuildMeasures(table);
    }

    CCounterDocument document;
    CScore score;
    CRecogPageResult result;
};

} // namespace

// The walk the engraved-page tests compare with: chords filed by hand into a one-stave page result (lines
// at 300..380, one measure) come back with their onset order, value, dots, stem, grace mark, heads,
// accidentals, stave offsets and head sides.
TEST(FoundChordsWalk, ReadsBackWhatThePageResultFiled) {
    TOneStaveResult page;
    CRecogPageResult& result = page.result;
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

// The walk reads each chord's score beam and its marks: two eighths filed under one beam and a chord without
// one; articulation bytes -1 above and +1 below, the bowing byte (0xFE up-bow and 0xFF down-bow above, 2 and
// 1 below), the fermata placement, and the mordent with a crossing stroke in byte 6, the one without in
// byte 5.
TEST(FoundChordsWalk, ReadsBeamsAndMarks) {
    TOneStaveResult page;
    CRecogPageResult& result = page.result;
    ASSERT_TRUE(result.SelectStaveByNumber(0, 0));
    auto box = [](int x, int y) { return TPixelRect{x - 10, y - 10, x + 10, y + 10}; };
    CBeamChunkData* beam = result.InsertBeam(0, 280, 270);
    ASSERT_NE(beam, nullptr);
    const auto chord = [&](int x, int noteValue, CBeamChunkData* on) {
        CStemChunk* stem = result.InsertStem(0, x, noteValue, 0, false, on);
        EXPECT_NE(stem, nullptr);
        EXPECT_NE(result.InsertNoteHead(0, 130, 0, 0, box(x - 10, 360)), nullptr);
        result.SetStemLength(0, stem, true, TPixelRect{x, 280, x + 2, 360});
        return stem;
    };
    CStemChunk* first = chord(1000, 5, beam);
    CStemChunk* second = chord(1200, 5, beam);
    CStemChunk* third = chord(1600, 4, nullptr);
    ASSERT_TRUE(first && second && third);
    CStemArticulations above, below;
    above.Set(CStemArticulations::Staccato, 0xFF);
    above.Set(CStemArticulations::InvertedMordent, 0xFF);
    above.Set(CStemArticulations::Bow, 0xFE);
    first->SetArticulations(above);
    below.Set(CStemArticulations::Accent, 1);
    below.Set(CStemArticulations::SoftAccent, 1);
    below.Set(CStemArticulations::Tenuto, 0xFF);
    below.Set(CStemArticulations::Mordent, 1);
    below.Set(CStemArticulations::Bow, 1);
    second->SetArticulations(below);
    second->SetFermata(1);
    third->SetFermata(-1);

    const std::vector<TFoundChord> chords = FoundChords(result, {1});
    ASSERT_EQ(chords.size(), 3u);
    EXPECT_NE(chords[0].beam, nullptr);
    EXPECT_EQ(chords[0].beam, chords[1].beam);
    EXPECT_EQ(chords[2].beam, nullptr);
    EXPECT_EQ(chords[0].marks, (std::vector<TExpectedMark>{
                                   {EMark::Staccato, true}, {EMark::Mordent, true}, {EMark::UpBow, true}}));
    EXPECT_EQ(chords[1].marks, (std::vector<TExpectedMark>{{EMark::Accent, false},
                                                           {EMark::StrongAccent, false},
                                                           {EMark::Tenuto, true},
                                                           {EMark::InvertedMordent, false},
                                                           {EMark::DownBow, false},
                                                           {EMark::Fermata, false}}));
    EXPECT_EQ(chords[2].marks, (std::vector<TExpectedMark>{{EMark::Fermata, true}}));
}

// The long-symbol walk reads a tuplet by its markers' measures and number, an ending by the barline that
// opens it (its numbers mask) and the one that closes it, and a pedal line, which has no markers, by its
// first and last steps with its change steps between them: a barline at 1100 makes two measures, a triplet
// and a closed first ending stand in the second, a pedal line runs from the first into the second.
TEST(FoundLongSymbolsWalk, ReadsTupletsEndingsAndPedalLines) {
    TOneStaveResult page;
    CRecogPageResult& result = page.result;
    ASSERT_TRUE(result.SelectStaveByNumber(0, 0));
    result.InsertBarline(0, 1100, -1);
    ASSERT_NE(result.InsertTuplet(0, TPixelRect{1150, 250, 1500, 270}, 3), nullptr);
    TPixelRect ending{1150, 200, 2350, 250};
    ASSERT_NE(result.InsertEnding(0, ending, true, true, 1), nullptr);
    ASSERT_NE(result.InsertLongPedal(0, TPixelRect{400, 400, 1400, 420}, {700}), nullptr);

    const TFoundLongSymbols found = FoundLongSymbols(result, {1});
    EXPECT_EQ(found.pedals, (std::vector<std::tuple<int, int, int, int, int>>{{1, 1, 1, 2, 1}}));
    EXPECT_EQ(found.tuplets, (std::vector<std::tuple<int, int, int, int, int>>{{1, 1, 2, 2, 3}}));
    EXPECT_EQ(found.endingStarts, (std::vector<std::tuple<int, int, int>>{{1, 2, 1}}));
    EXPECT_EQ(found.endingEnds, (std::vector<std::tuple<int, int>>{{1, 2}}));
    EXPECT_TRUE(found.ties.empty() && found.slurs.empty() && found.hairpins.empty());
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

namespace {

// The chords the page driver files for a copy of an engraved page, with its expected file.
std::vector<TFoundChord> RecogniseChords(const std::string& name, ECopy copy, bool bowings,
                                         TExpectedPage& expected) {
    std::string error;
    EXPECT_TRUE(ReadExpectedFile(ExpectedPath(name), expected, error)) << error;
    std::vector<int> stavesPerSystem;
    for (const TExpectedSystem& system : expected.systems)
        stavesPerSystem.push_back(system.staves);
    TPageImagePtr image = LoadEngravedCopy(name + ".tif", copy);
    EXPECT_NE(image, nullptr);
    std::vector<TFoundChord> found;
    if (image == nullptr)
        return found;
    CEngravedRun run;
    run.SetBowings(bowings);
    run.SetOnApplied([&](CRecogPageResult& result) { found = FoundChords(result, stavesPerSystem); });
    EXPECT_EQ(run.Recognise(*image), 1);
    return found;
}

// Where a chord stands: system, stave, measure, onset order and stem direction (the two voices of a stave
// share onsets but not directions).
using TChordPlace = std::tuple<int, int, int, int, bool>;

std::string PlaceText(const TChordPlace& place) {
    return "system " + std::to_string(std::get<0>(place)) + " stave " + std::to_string(std::get<1>(place)) +
           " measure " + std::to_string(std::get<2>(place)) + " chord " +
           std::to_string(std::get<3>(place) + 1);
}

// The expected chords of a page by place.
std::map<TChordPlace, const TExpectedChord*> ExpectedByPlace(const TExpectedPage& expected) {
    std::map<TChordPlace, const TExpectedChord*> places;
    for (size_t s = 0; s < expected.systems.size(); ++s) {
        const TExpectedSystem& system = expected.systems[s];
        const std::vector<int> orders = ExpectedOrders(system);
        for (size_t c = 0; c < system.chords.size(); ++c) {
            const TExpectedChord& chord = system.chords[c];
            if (!chord.grace)
                places[{int(s) + 1, chord.stave, chord.measure, orders[c], chord.down}] = &chord;
        }
    }
    return places;
}

TChordPlace PlaceOf(const TFoundChord& chord) {
    return {chord.system, chord.stave, chord.measure, chord.order, chord.down};
}

} // namespace

// Every beam group of the clean beams-groups page (two to eight chords, one to four levels, partial beams,
// sloped to about 30 degrees, a chord of three heads, stems through ledger lines) and of the clean piano page
// (one group across the two staves, filed on the upper one) is filed as one score beam that holds exactly
// the group's chords.
TEST(EngravedBeams, EachGroupFiledAsOneBeamWithExactlyItsChords) {
    for (const char* name : {"beams-groups", "beams-piano"}) {
        SCOPED_TRACE(name);
        TExpectedPage expected;
        const std::vector<TFoundChord> found = RecogniseChords(name, ECopy::Clean, false, expected);
        std::map<TChordPlace, const void*> beamAt; // every filed chord's beam by place
        std::map<const void*, std::set<TChordPlace>> beamChords;
        for (const TFoundChord& chord : found) {
            beamAt[PlaceOf(chord)] = chord.beam;
            if (chord.beam != nullptr)
                beamChords[chord.beam].insert(PlaceOf(chord));
        }
        // Expected groups by (system, stave, group).
        std::map<std::tuple<int, int, int>, std::set<TChordPlace>> groups;
        for (const auto& [place, chord] : ExpectedByPlace(expected))
            if (chord->beam != 0)
                groups[{std::get<0>(place), std::get<1>(place), chord->beam}].insert(place);
        int filed = 0;
        for (const auto& [group, places] : groups) {
            const auto at = beamAt.find(*places.begin());
            const void* beam = at == beamAt.end() ? nullptr : at->second;
            std::string seen;
            if (beam != nullptr)
                for (const TChordPlace& place : beamChords[beam])
                    seen += "\n  " + PlaceText(place);
            EXPECT_TRUE(beam != nullptr && beamChords[beam] == places)
                << "group " << std::get<2>(group) << " from " << PlaceText(*places.begin()) << " ("
                << places.size() << " chords): " << (beam == nullptr ? "no beam" : "its beam holds") << seen;
            filed += beam != nullptr && beamChords[beam] == places ? 1 : 0;
        }
        EXPECT_EQ(filed, int(groups.size()));
        EXPECT_EQ(beamChords.size(), groups.size()) << "score beams on the page";
    }
}

namespace {

// Minimum shares of the expected marks that reach their chord with their side, and the most false marks a
// copy of marks-at-heads may show.
constexpr double kCleanMarkShare = 0.95;
constexpr double kDegradedMarkShare = 0.85;
constexpr int kMostFalseMarks = 1;

struct TMarkFigures {
    int expected = 0;
    int reached = 0;
    int falseMarks = 0;
    int bowingsFound = 0;
    int bowingsReached = 0;
    std::string misses;
};

bool IsBowing(EMark kind) {
    return kind == EMark::UpBow || kind == EMark::DownBow;
}

// The marks of a copy of marks-at-heads against its expected file; bowings are expected only with `bowings`.
TMarkFigures MarkFigures(ECopy copy, bool bowings) {
    TExpectedPage expected;
    const std::vector<TFoundChord> found = RecogniseChords("marks-at-heads", copy, bowings, expected);
    const auto places = ExpectedByPlace(expected);
    TMarkFigures figures;
    std::map<TChordPlace, const TFoundChord*> filed;
    for (const TFoundChord& chord : found) {
        filed[PlaceOf(chord)] = &chord;
        const auto want = places.find(PlaceOf(chord));
        for (const TExpectedMark& mark : chord.marks) {
            figures.bowingsFound += IsBowing(mark.kind) ? 1 : 0;
            const bool known = want != places.end() &&
                               std::find(want->second->marks.begin(), want->second->marks.end(), mark) !=
                                   want->second->marks.end() &&
                               (bowings || !IsBowing(mark.kind));
            if (!known) {
                ++figures.falseMarks;
                figures.misses += "\n  false " + std::string(MarkName(mark.kind)) + (mark.above ? "^" : "_") +
                                  " at " + PlaceText(PlaceOf(chord));
            }
        }
    }
    for (const auto& [place, chord] : places)
        for (const TExpectedMark& mark : chord->marks) {
            if (IsBowing(mark.kind) && !bowings)
                continue;
            ++figures.expected;
            const auto it = filed.find(place);
            const bool reached =
                it != filed.end() && std::find(it->second->marks.begin(), it->second->marks.end(), mark) !=
                                         it->second->marks.end();
            figures.reached += reached ? 1 : 0;
            figures.bowingsReached += reached && IsBowing(mark.kind) ? 1 : 0;
            if (!reached)
                figures.misses += "\n  missed " + std::string(MarkName(mark.kind)) +
                                  (mark.above ? "^" : "_") + " at " + PlaceText(place);
        }
    return figures;
}

} // namespace

// marks-at-heads with setting 523 on: on each copy, the share of its staccatos, accents, strong accents,
// tenutos, fermatas, bowings and mordents that reach their chord with their side, and the marks found where
// the page has none (or on the other side); with 523 on both bowings of each kind are found.
TEST(EngravedMarks, MarksReachTheirChordsWithTheirSides) {
    for (ECopy copy : {ECopy::Clean, ECopy::Skewed, ECopy::Noisy}) {
        SCOPED_TRACE(CopyName(copy));
        const TMarkFigures figures = MarkFigures(copy, true);
        ASSERT_GT(figures.expected, 0);
        const double share = double(figures.reached) / figures.expected;
        std::cout << "marks-at-heads " << CopyName(copy) << ": " << figures.reached << " of "
                  << figures.expected << " marks reached (" << share << "), " << figures.falseMarks
                  << " false\n";
        EXPECT_GE(share, copy == ECopy::Clean ? kCleanMarkShare : kDegradedMarkShare) << figures.misses;
        EXPECT_LE(figures.falseMarks, kMostFalseMarks) << figures.misses;
        if (copy == ECopy::Clean) {
            EXPECT_EQ(figures.bowingsReached, 4) << "two up-bows and two down-bows" << figures.misses;
        }
    }
}

// With setting 523 off no bowing is looked for: the clean page shows none, while its other marks stand.
TEST(EngravedMarks, NoBowingWithTheSettingOff) {
    const TMarkFigures figures = MarkFigures(ECopy::Clean, false);
    EXPECT_EQ(figures.bowingsFound, 0) << figures.misses;
    EXPECT_GE(double(figures.reached) / std::max(1, figures.expected), kCleanMarkShare) << figures.misses;
}

namespace {

// What the page driver files for the clean copy of an engraved page: its chords and rests, its small
// symbols, and each stave's clef, key and time at the start of its system.
struct TRecognisedPage {
    TExpectedPage expected;
    std::vector<TFoundChord> chords;
    TFoundSymbols symbols;
    std::vector<std::vector<TExpectedStave>> starts; // per system, per stave
};

TRecognisedPage RecognisePage(const std::string& name, const std::filesystem::path& image) {
    TRecognisedPage page;
    std::string error;
    EXPECT_TRUE(ReadExpectedFile(ExpectedPath(name), page.expected, error)) << error;
    std::vector<int> stavesPerSystem;
    for (const TExpectedSystem& system : page.expected.systems)
        stavesPerSystem.push_back(system.staves);
    TPageImagePtr copy = LoadPageCopy(image, ECopy::Clean);
    EXPECT_NE(copy, nullptr);
    if (copy == nullptr)
        return page;
    CEngravedRun run;
    run.SetOnApplied([&](CRecogPageResult& result) {
        page.chords = FoundChords(result, stavesPerSystem);
        page.symbols = FoundSymbols(result, stavesPerSystem);
        const std::vector<CSystem*>& firsts = result.GetFirstColumns();
        for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
            page.starts.emplace_back();
            for (int t = 0; t < stavesPerSystem[s]; ++t)
                page.starts.back().push_back(MeasureStart(result.GetStaveMeasure(firsts[s], t)));
        }
    });
    EXPECT_EQ(run.Recognise(*copy), 1);
    return page;
}

std::filesystem::path FixtureImage(const std::string& name) {
    return std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / (name + ".tif");
}

std::filesystem::path SamplePage(int number) {
    return std::filesystem::path(QUILLORA_TEST_DATA).parent_path().parent_path() / "resources" / "samples" /
           ("Sample Page " + std::to_string(number) + ".tif");
}

} // namespace

// The rest, whole-note and small-symbol pages and Sample Page 1 (whole notes at every fourth bar) begin
// every system with the clef, key and time signature of their expected files: no rest, whole note, count,
// arpeggio or sign is read as one, and none hides one.
TEST(EngravedStaveStarts, RestWholeNoteAndSymbolPagesKeepTheirClefsKeysAndTimes) {
    const std::pair<const char*, std::filesystem::path> pages[] = {
        {"rests-all", FixtureImage("rests-all")},
        {"whole-notes", FixtureImage("whole-notes")},
        {"small-symbols", FixtureImage("small-symbols")},
        {"sample-page-1", SamplePage(1)}};
    for (const auto& [name, image] : pages) {
        SCOPED_TRACE(name);
        const TRecognisedPage page = RecognisePage(name, image);
        ASSERT_EQ(page.starts.size(), page.expected.systems.size());
        for (size_t s = 0; s < page.starts.size(); ++s)
            for (size_t t = 0; t < page.expected.systems[s].starts.size() && t < page.starts[s].size(); ++t)
                EXPECT_EQ(DescribeStart(page.starts[s][t]), DescribeStart(page.expected.systems[s].starts[t]))
                    << "system " << s + 1 << " stave " << t + 1;
    }
}

// Every rest of rests-all (whole to thirty-second, dotted, in two voices, moved off the stave, under a
// fermata, after a dotted note) is filed with its value, dots and position beside the page's notes, and the
// fermata over the half rest reaches it.
TEST(EngravedRests, EveryRestAsEngraved) {
    const TRecognisedPage page = RecognisePage("rests-all", FixtureImage("rests-all"));
    EXPECT_EQ(ChordDifferences(page.expected, page.chords), "");
    int fermatas = 0;
    for (const TFoundChord& chord : page.chords)
        if (chord.rest && chord.marks == std::vector<TExpectedMark>{{EMark::Fermata, true}})
            ++fermatas;
    EXPECT_EQ(fermatas, 2) << "the half rest under its fermata in each clef";
}

// Whole notes on lines, in spaces and on ledger lines, whole-note chords with a second, with an accidental
// and a dot, beside stemmed notes on their ledger line and right after 6/4 and 9/8 signatures, and the whole
// notes of Sample Page 1: every measure's chords as written.
TEST(EngravedWholeNotes, EveryWholeNoteAsEngraved) {
    const std::pair<const char*, std::filesystem::path> pages[] = {
        {"whole-notes", FixtureImage("whole-notes")}, {"sample-page-1", SamplePage(1)}};
    for (const auto& [name, image] : pages) {
        SCOPED_TRACE(name);
        const TRecognisedPage page = RecognisePage(name, image);
        EXPECT_EQ(ChordDifferences(page.expected, page.chords), "");
    }
}

// small-symbols: the 4- and 12-bar rests with their counts, the trill over its note's measure, an
// arpeggio alone beside the chord of the upper stave and two linked ones beside the piano chord, and, with
// the jump-sign classifier's trained table, the segno and coda on their barlines.
TEST(EngravedSmallSymbols, MultiRestsTrillArpeggiosAndSigns) {
    const TRecognisedPage page = RecognisePage("small-symbols", FixtureImage("small-symbols"));
    using TPlace = std::tuple<int, int, int>;
    std::vector<TPlace> multiRests, trills, jumps;
    std::set<std::tuple<int, int, int, int, int>> arpeggios; // system, stave, measure, order, link
    for (size_t s = 0; s < page.expected.systems.size(); ++s) {
        const TExpectedSystem& system = page.expected.systems[s];
        const int n = int(s) + 1;
        for (const TExpectedMultiRest& rest : system.multiRests)
            multiRests.emplace_back(n, rest.measure, rest.count);
        for (const TExpectedJump& jump : system.jumps)
            jumps.emplace_back(n, jump.measure, int(jump.kind));
        const std::vector<int> orders = ExpectedOrders(system);
        for (size_t c = 0; c < system.chords.size(); ++c) {
            const TExpectedChord& chord = system.chords[c];
            if (chord.trill)
                trills.emplace_back(n, chord.stave, chord.measure);
            if (chord.arpeggio)
                arpeggios.insert({n, chord.stave, chord.measure, orders[c], chord.arpeggioLink});
        }
    }
    std::set<std::tuple<int, int, int, int, int>> foundArpeggios;
    for (const TFoundChord& chord : page.chords)
        if (chord.arpeggio)
            foundArpeggios.insert(
                {chord.system, chord.stave, chord.measure, chord.order, chord.arpeggioLink});
    EXPECT_EQ(page.symbols.multiRests, multiRests);
    EXPECT_EQ(page.symbols.trills, trills);
    EXPECT_EQ(foundArpeggios, arpeggios);
    if (std::filesystem::exists(std::filesystem::path(QUILLORA_TEST_DATA).parent_path().parent_path() /
                                "resources" / "classifiers" / "jump-sign-classifier.bin")) {
        EXPECT_EQ(page.symbols.jumps, jumps);
    }
    EXPECT_EQ(ChordDifferences(page.expected, page.chords), "");
}
