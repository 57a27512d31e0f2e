// Notes, rests, beams, lyrics, notations and directions, and odd scores that must still give valid files.

#include <fstream>

#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/VeLyric.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

using treble::kC5;

// Tests in this group build a small score with a fixture helper, call Export() and read the result
// as a tree of nodes. Export() returns null when the part cannot be written and leaves the reason
// in message, which is why the tests check the root before reading from it. Compact() flattens a
// node to name[attributes](children), so one string comparison covers element order, attributes
// and text together.
class MusicXmlNoteTest : public CMusicXmlFixture {
protected:
    // The notations of note n (0-based) of a measure, compact.
    static std::string NotationsOf(const Node& root, int measure, int n) {
        // Chord heads and grace notes are note elements of their own, so n counts them too: after
        // a chord of three heads the next chord is n = 3. The measure must exist in the export. A
        // note without notations gives an empty string, while one with an empty notations element
        // gives "notations".
        const Node* note = MeasureNode(root, measure)->Child("note", n);
        const Node* notations = note ? note->Child("notations") : nullptr;
        return notations ? Compact(*notations) : "";
    }
};

TEST_F(MusicXmlNoteTest, ChordHeadsShareValuesAndOnlyTheFirstCarriesSpanners) {
    BuildChordWithSpanners();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The durations imply 60 divisions to a quarter: an eighth is 30, and 30 * 2 / 3 = 20 inside
    // the triplet. Heads after the first are marked "chord" and do not move time on, so three
    // chords take 60 and the forward of 180 fills the bar to 240.
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"E4 v1 d20", "chord G4 v1 d20", "chord B4 v1 d20",
                                                         "C5 v1 d20", "D5 v1 d20", "forward 180"}));
    const Node* measure = MeasureNode(*root, 0);
    // Type, tuplet ratio, beam and stem are repeated on all three heads, but the lyric may stand
    // on head 0 only, or the syllable would be sung three times.
    for (int h = 0; h < 3; ++h) {
        const Node* note = measure->Child("note", h);
        EXPECT_EQ(Compact(*note->Child("type")), "type(eighth)");
        EXPECT_EQ(Compact(*note->Child("time-modification")),
                  "time-modification(actual-notes(3),normal-notes(2))");
        EXPECT_EQ(Compact(*note->Child("beam")), "beam[number=1](begin)");
        EXPECT_EQ(note->Child("stem")->text, measure->Child("note")->Child("stem")->text);
        EXPECT_EQ(note->Child("lyric") != nullptr, h == 0);
    }
    EXPECT_EQ(
        NotationsOf(*root, 0, 0),
        "notations(slur[type=start,number=1],tuplet[type=start,number=1](tuplet-actual(tuplet-number(3),"
        "tuplet-type(eighth)),tuplet-normal(tuplet-number(2),tuplet-type(eighth))))");
    // The second head has a notations element with nothing in it: the slur and tuplet starts
    // belong to the first head alone. Indices 3 and 4 below are the second and third chords, as
    // the three heads of the first take 0 to 2.
    EXPECT_EQ(NotationsOf(*root, 0, 1), "notations");
    EXPECT_EQ(NotationsOf(*root, 0, 3), "notations(slur[type=stop,number=1])");
    EXPECT_EQ(NotationsOf(*root, 0, 4), "notations(tuplet[type=stop,number=1])");
    EXPECT_EQ(Compact(*measure->Child("note")->Child("lyric")), "lyric[number=1](syllabic(single),text(la))");
}

TEST_F(MusicXmlNoteTest, DurationsFollowDotsAndTuplets) {
    BuildDottedAndTupletValues();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The numbers below hold only for this value, so a different one stops the test here. With a
    // quarter of 120, a dotted eighth is 60 + 30 = 90 and a double-dotted quarter is 120 + 60 + 30
    // = 210; the forward of 180 completes 480.
    ASSERT_EQ(divisions, 120);
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"C5 v1 d90", "C5 v1 d210", "forward 180"}));
    // A triplet eighth is 60 * 2 / 3 = 40, so three of them fill one quarter and the forward of
    // 360 covers the other three.
    EXPECT_EQ(Notes(*root, 1),
              (std::vector<std::string>{"C5 v1 d40", "C5 v1 d40", "C5 v1 d40", "forward 360"}));
    // A reader written from the standard's timing rules sees every note where the model has it.
    ExpectSecondReaderAgrees();
}

// The document type puts grace ahead of chord inside a note, and a grace note has no duration
// element, so its summary has no "d" part. The timed notes alone make up the bar: 20 + 20 + 40 =
// 80, four quarters of 20.
TEST_F(MusicXmlNoteTest, GraceChordsWriteGraceBeforeChordAndTakeNoTime) {
    BuildGraceChords();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // Grace eighths count for the divisions: a quarter is 20.
    EXPECT_EQ(Notes(*root, 0),
              (std::vector<std::string>{"C5 v1 d20", "grace E4 v1", "grace chord G4 v1", "D5 v1 d20",
                                        "grace E5 v1", "grace D5 v1", "C5 v1 d40"}));
    // Index 1 is the first head of the grace chord and index 4 the first of the two single grace
    // notes, since grace notes are counted like others. The two places differ in slash, so a fixed
    // value for the attribute would fail one of the checks.
    const Node* measure = MeasureNode(*root, 0);
    EXPECT_EQ(Compact(*measure->Child("note", 1)->Child("grace")), "grace[slash=yes]");
    EXPECT_EQ(Compact(*measure->Child("note", 4)->Child("grace")), "grace[slash=no]");
}

TEST_F(MusicXmlNoteTest, AccidentalsAndAlterations) {
    BuildAccidentals();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* measure = MeasureNode(*root, 0);
    EXPECT_EQ(Compact(*measure->Child("note", 0)->Child("accidental")), "accidental[parentheses=yes](sharp)");
    // The second note must lack the element altogether; an empty accidental would still be a node
    // and fail this check.
    EXPECT_EQ(measure->Child("note", 1)->Child("accidental"), nullptr);
}

TEST_F(MusicXmlNoteTest, CrossStaffBeamKeepsItsVoice) {
    // The first head is written on the staff above.
    BuildCrossStaffBeam();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The upper staff is written first and fills the bar with 80, then the backup returns to the
    // start for the lower staff. Its beamed notes stay in one voice sequence although the first is
    // marked s1 and the second s2; 10 + 10 + 60 brings the time to 80 again.
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"C5 v1 s1 d80", "backup 80", "C5 v1 s1 d10",
                                                         "C5 v1 s2 d10", "forward 60"}));
}

// The middle note needs a second beam that neither neighbour shares, so level 2 has nothing to
// connect to and becomes a hook, while level 1 runs on through all three notes.
TEST_F(MusicXmlNoteTest, SixteenthBetweenEighthsHooksForward) {
    BuildHookedSixteenth();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const auto beams = MeasureNode(*root, 0)->Child("note", 1)->All("beam");
    // The count is asserted because the next lines index into the list.
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_EQ(Compact(*beams[0]), "beam[number=1](continue)");
    EXPECT_EQ(Compact(*beams[1]), "beam[number=2](forward hook)");
}

TEST_F(MusicXmlNoteTest, LyricsSyllablesAndExtenders) {
    BuildLyrics();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    std::vector<std::string> lyrics;
    // The four notes of this measure must all have a lyric, because the node is dereferenced
    // without a check.
    for (const Node* note : MeasureNode(*root, 0)->All("note"))
        lyrics.push_back(Compact(*note->Child("lyric")));
    // The syllabic value depends on the neighbours: a, b and c form one word and give begin,
    // middle and end, while d stands alone and is single. The extender is an extra element inside
    // the lyric of d.
    EXPECT_EQ(lyrics, (std::vector<std::string>{"lyric[number=1](syllabic(begin),text(a))",
                                                "lyric[number=1](syllabic(middle),text(b))",
                                                "lyric[number=1](syllabic(end),text(c))",
                                                "lyric[number=1](syllabic(single),text(d),extend)"}));
    // The first note of the next measure has no lyric element of its own: the extender is stated
    // once, where the syllable stands.
    EXPECT_EQ(MeasureNode(*root, 1)->Child("note")->Child("lyric"), nullptr);
}

// The middle head ends one tie and begins the next, so it needs both elements, with the stop
// written before the start. The chain uses number 1 throughout, and the end heads have one element
// each.
TEST_F(MusicXmlNoteTest, TieChainKeepsItsNumber) {
    BuildTieChain();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(NotationsOf(*root, 0, 0), "notations(tied[type=start,number=1,orientation=under])");
    EXPECT_EQ(
        NotationsOf(*root, 0, 1),
        "notations(tied[type=stop,number=1,orientation=under],tied[type=start,number=1,orientation=under])");
    EXPECT_EQ(NotationsOf(*root, 0, 2), "notations(tied[type=stop,number=1,orientation=under])");
    // The tie element tells a player about the sound, and tied inside notations describes the
    // drawn curve. The middle head needs both kinds; index 1 is its second tie, the start,
    // following the stop.
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("note", 1)->Child("tie", 1)), "tie[type=start]");
}

// MusicXML numbers slurs from 1 to 6, so only six can be open at once. A seventh is dropped with
// both its ends, and the export still succeeds.
TEST_F(MusicXmlNoteTest, SeventhOverlappingSlurIsLeftOut) {
    BuildPart(1, 1);
    for (int i = 0; i < 8; ++i)
        AddChord(AddEvent(Measure(0, 0), 1000 + 2000 * i), 0, CDurationChunk::kEighth, {kC5});
    // Slur i begins just before event i (500 + 2000 * i against 1000 + 2000 * i), and all seven
    // end at 16000, after the last event at 15000. None closes before the seventh opens at 12500,
    // so no number becomes free for it.
    for (int i = 0; i < 7; ++i)
        ASSERT_NE(CreateSlurWithUndo(nullptr, Measure(0, 0), 500 + 2000 * i, Measure(0, 0), 16000), nullptr);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    int starts = 0, stops = 0;
    for (const Node* note : MeasureNode(*root, 0)->All("note")) {
        if (const Node* notations = note->Child("notations")) {
            // Several slurs can share one notations element, as with the stops that meet at the
            // end, so they are counted one by one rather than once per note.
            for (const Node* slur : notations->All("slur"))
                (slur->Attr("type") == "start" ? starts : stops) += 1;
        }
    }
    // Starts and stops are counted apart, so a slur that lost only one of its ends would show up
    // as unequal numbers.
    EXPECT_EQ(starts, 6);
    EXPECT_EQ(stops, 6);
}

// Two voices at both ends of a slur: its start and stop are written on the voice whose heads its ends stand
// over (placed above) or under (placed below); with one voice it is that voice's chord whatever the heights.
TEST_F(MusicXmlNoteTest, SlurOverTwoVoicesIsWrittenOnTheVoiceItsEndsStandBy) {
    using namespace treble;
    struct Case {
        const char* name;
        bool lowerVoice; // the events hold a lower voice too
        bool below;
        std::vector<std::string> slurred; // the notes with a slur element: pitch and type
    };
    const Case cases[] = {
        {"placed above", true, false, {"C5 start", "D5 stop"}},
        {"placed below", true, true, {"E4 start", "G4 stop"}},
        {"one voice, placed below", false, true, {"C5 start", "D5 stop"}},
    };
    // The document keeps the parts of earlier cases, so the case index is also the part index:
    // case 2 builds its notes in part 2 and exports that part.
    for (int part = 0; part < int(std::size(cases)); ++part) {
        const Case& c = cases[part];
        SCOPED_TRACE(c.name);
        BuildPart(1, 1);
        CMeasure* measure = Measure(0, 0, part);
        // The second event lies half a bar after the first, matching the half notes. The slur
        // below runs from 500 to 9500, just outside both events, so each end has one nearest
        // event.
        CVerticalEventChunk* first = AddEvent(measure, 1000);
        CVerticalEventChunk* second = AddEvent(measure, 9000);
        AddChord(first, 0, CDurationChunk::kHalf, {kC5});
        AddChord(second, 0, CDurationChunk::kHalf, {kD5});
        // Voice 1 lies below voice 0 at both events (E4 under C5, G4 under D5). In the last case
        // it is absent, so a slur placed below has only the C5 and D5 chords to belong to.
        if (c.lowerVoice) {
            AddChord(first, 1, CDurationChunk::kHalf, {kE4});
            AddChord(second, 1, CDurationChunk::kHalf, {kG4});
        }
        CSlurChunkData* slur = CreateSlurWithUndo(nullptr, measure, 500, measure, 9500);
        ASSERT_NE(slur, nullptr);
        // The side is set after creation and before the export, because the writer's choice of
        // voice depends on it.
        slur->PlaceAboveOrBelow(nullptr, c.below);
        auto root = Export(part);
        ASSERT_NE(root, nullptr) << message;
        std::vector<std::string> slurred;
        // The part's own file holds it alone.
        for (const Node* note : root->Child("part")->Child("measure")->All("note")) {
            const Node* notations = note->Child("notations");
            const Node* pitch = note->Child("pitch");
            // Notes without a slur are left out, so a slur written on the wrong voice changes the
            // list: "placed below" would give C5 and D5 in place of E4 and G4.
            if (notations && pitch && notations->Child("slur"))
                slurred.push_back(pitch->Child("step")->text + pitch->Child("octave")->text + " " +
                                  notations->Child("slur")->Attr("type"));
        }
        EXPECT_EQ(slurred, c.slurred);
    }
}

TEST_F(MusicXmlNoteTest, NestedTupletsShowTheirOwnUnits) {
    BuildNestedTuplets();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // Both tuplets begin on the first note, so one notations element holds two tuplet starts.
    const Node* first = MeasureNode(*root, 0)->Child("note")->Child("notations");
    std::vector<std::string> types;
    for (const Node* tuplet : first->All("tuplet"))
        types.push_back(tuplet->Child("tuplet-actual")->Child("tuplet-type")->text);
    // The test does not fix which tuplet is written first. Sorting makes the comparison
    // independent of it: "eighth" comes before "quarter".
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"eighth", "quarter"}));
}

TEST_F(MusicXmlNoteTest, DynamicsMarksAndSforzando) {
    BuildDynamicsAndSforzando();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const auto directions = MeasureNode(*root, 0)->All("direction");
    ASSERT_EQ(directions.size(), 3u);
    // The sound value is a percentage of the standard forte velocity of 90, so f gives 100 and p
    // gives 47, about velocity 42. The sforzando, third in the list, gives 116, about 104, and has
    // no staff element.
    EXPECT_EQ(Compact(*directions[0]),
              "direction[placement=below](direction-type(dynamics(f)),staff(1),sound[dynamics=100])");
    EXPECT_EQ(Compact(*directions[1]),
              "direction[placement=above](direction-type(dynamics(p)),staff(1),sound[dynamics=47])");
    EXPECT_EQ(Compact(*directions[2]),
              "direction[placement=below](direction-type(dynamics(sfz)),sound[dynamics=116])");
    // A direction applies from the point where it stands in the measure, so all three must come
    // before the note they affect.
    EXPECT_EQ(Names(*MeasureNode(*root, 0)),
              (std::vector<std::string>{"print", "attributes", "attributes", "direction", "direction",
                                        "direction", "note"}));
}

TEST_F(MusicXmlNoteTest, DynamicsKindsTheRecogniserFilesAndItsSforzandos) {
    BuildDynamicsKinds();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    std::vector<std::string> written, expected;
    for (const Node* direction : MeasureNode(*root, 0)->All("direction")) {
        const Node* dynamics = direction->Child("direction-type")->Child("dynamics");
        // A dynamics element with no child, or with more than one, is recorded as "?". It then
        // shows up as a mismatch at its own place instead of shifting the rest of the list.
        written.push_back(dynamics && dynamics->children.size() == 1 ? dynamics->children[0]->name : "?");
    }
    // The second member of a pair is the expected element name. The directions must follow the
    // order of the table, and a missing or extra one also fails.
    for (const auto& kind : DynamicsKinds())
        expected.push_back(kind.second);
    EXPECT_EQ(written, expected);
}

TEST_F(MusicXmlNoteTest, DirectionsOfMeasureSymbols) {
    BuildMeasureSymbols();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    std::vector<std::string> directions;
    for (const Node* direction : MeasureNode(*root, 0)->All("direction"))
        directions.push_back(Compact(*direction));
    // The sound tempo is in quarters per minute whatever the printed beat: a dotted quarter at 60
    // gives 60 * 1.5 = 90. The words with "&" and angle brackets are compared after parsing, so
    // they show that the text was escaped on writing and came back unchanged.
    EXPECT_EQ(directions,
              (std::vector<std::string>{
                  "direction[placement=above](direction-type(metronome(beat-unit(quarter),beat-unit-dot,"
                  "per-minute(60))),staff(1),sound[tempo=90])",
                  "direction[placement=above](direction-type(rehearsal[enclosure=circle](3)),staff(1))",
                  "direction[placement=above](direction-type(words[font-weight=bold](Allegro)),staff(1))",
                  "direction[placement=below](direction-type(words[font-weight=bold](dolce & "
                  "<cantabile>)),staff(1))",
                  "direction[placement=below](direction-type(pedal[type=start,line=no]),staff(1))"}));
}

TEST_F(MusicXmlNoteTest, TurnWithBothAccidentalMarks) {
    BuildTurnWithMarks();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // An accidental mark belongs to the ornament it follows, so both must come directly after the
    // turn; only placement tells the upper sharp from the lower flat.
    EXPECT_EQ(NotationsOf(*root, 0, 0),
              "notations(ornaments(turn[placement=above],accidental-mark[placement=above](sharp),"
              "accidental-mark[placement=below](flat)),technical(up-bow[placement=above]),"
              "articulations(staccato[placement=above]),fermata[type=upright])");
}

TEST_F(MusicXmlNoteTest, OddScoresStillGiveValidFiles) {
    BuildOddScore();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // Child index 2 is the third clef of the first attributes element, the one for staff 3. A clef
    // with sign none is still valid.
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")->Child("clef", 2)),
              "clef[number=3](sign(none))");
    // Every note is present at the onset the cursor gives it; the measure of 0 beats backs up to its start.
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"C5 v1 s1 d10", "D5 v1 s1 d10", "backup 10",
                                                         "G4 v2 s1 d10", "backup 20", "forward 40"}));
    // In measure 0 the cursor runs 0, 10, 20 over C5 and D5, goes back to 10 for G4, returns from
    // 20 to 0 and moves forward to 40. Here the note takes it to 10 and the backup returns it to
    // 0, the whole length of the measure.
    EXPECT_EQ(Notes(*root, 1), (std::vector<std::string>{"C5 v1 s1 d10", "backup 10"}));
    // A reader written from the standard's timing rules sees every note where the model has it.
    ExpectSecondReaderAgrees();
}

TEST_F(MusicXmlNoteTest, TextsXmlCannotHoldFailThePart) {
    BuildPart(1, 1);
    // XML 1.0 has no way to hold character 1, not even as a character reference. The "t" ends the
    // hex escape in the literal; a following letter from a to f would be read as part of the
    // number.
    document.score->SetTitleAndComposer(std::string("bad\x01title"), "C");
    EXPECT_EQ(Export(), nullptr);
    EXPECT_NE(message.find("character"), std::string::npos) << message;
    // A failed export must leave nothing behind, not even an unfinished file.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "score.xml"));
}

// This file is written by hand to show that the validator does reject a wrong order; without that,
// passing validation elsewhere would prove little. The document type requires grace before chord,
// and the second note has them reversed.
TEST_F(MusicXmlNoteTest, ValidationRejectsChordBeforeGrace) {
    const std::filesystem::path file = folder.Path() / "bad.xml";
    // The stream is a temporary, so it is closed and its text is on disk at the end of this
    // statement, before Validate() opens the file.
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<!DOCTYPE score-partwise PUBLIC "
           "\"-//Recordare//DTD MusicXML 2.0 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\r\n"
           "<score-partwise version=\"2.0\"><part-list><score-part "
           "id=\"P1\"><part-name/></score-part></part-list>"
           "<part id=\"P1\"><measure number=\"1\"><note><pitch><step>C</step><octave>4</octave></pitch>"
           "<duration>1</duration></note><note><chord/><grace/><pitch><step>E</step><octave>4</octave></"
           "pitch>"
           "</note></measure></part></score-partwise>";
    const std::string problems = Validate(file);
    EXPECT_NE(problems.find("validity error"), std::string::npos) << problems;
    EXPECT_NE(problems.find("fails to validate"), std::string::npos) << problems;
}

} // namespace

namespace {

TEST_F(MusicXmlNoteTest, PercussionNotesAreUnpitchedAndNameTheirKey) {
    BuildPercussion();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const auto notes = MeasureNode(*root, 0)->All("note");
    ASSERT_EQ(notes.size(), 2u);
    // The "u" marks an unpitched note: E4 and C5 are places on the staff, not sounds. The sound
    // comes from the instrument the note names.
    EXPECT_EQ(Summary(*notes[0]), "uE4 v1 d20");
    EXPECT_EQ(Summary(*notes[1]), "uC5 v1 d20");
    // Each note names the instrument the part list declared for its key.
    const Node* scorePart = root->Child("part-list")->Child("score-part");
    for (const Node* note : notes) {
        const std::string id = note->Child("instrument")->Attr("id");
        // This tests that the id begins with "P1-M". The rest, from character 4 on, is the key
        // number, so P1-M38 would give 38.
        ASSERT_EQ(id.rfind("P1-M", 0), 0u) << id;
        const int key = std::stoi(id.substr(4));
        bool declared = false;
        for (const Node* midi : scorePart->All("midi-instrument")) {
            if (midi->Attr("id") == id) {
                declared = true;
                // MIDI keys count from 0 but midi-unpitched counts from 1, hence key + 1: key 38
                // must be written as 39. Channel 10, counted from 1, is the General MIDI
                // percussion channel.
                EXPECT_EQ(Compact(*midi), "midi-instrument[id=" + id +
                                              "](midi-channel(10),midi-program(1),"
                                              "midi-unpitched(" +
                                              std::to_string(key + 1) + "))");
            }
        }
        EXPECT_TRUE(declared) << id;
    }
}

} // namespace

namespace {

TEST_F(MusicXmlNoteTest, ValuesMusicXmlCannotHoldFailWithPartAndMeasure) {
    struct Case {
        const char* what;
        int32_t step;
        uint8_t tremolo;
        const char* expected;
    };
    const Case cases[] = {
        {"octave below 0", -60, 0, "octaves"},
        {"octave above 9", 60, 0, "octaves"},
        {"seven tremolo marks", kC5, 7, "tremolo"},
    };
    for (const Case& c : cases) {
        // A fresh score for each case keeps the bad note of one out of the next. The score is
        // swapped into the fixture's document because the helpers and Export() work on that, and
        // SetDocument() links it to its temporary owner.
        CGridTestDocument fresh;
        std::swap(document.score, fresh.score);
        document.score->SetDocument(&document);
        BuildPart(1, 2);
        // The chord goes into the second of two measures, so the message has to name "measure 2";
        // a fixed or zero-based number would not match.
        CStemChunk* chord = AddChord(AddEvent(Measure(1, 0), 1000), 0, CDurationChunk::kWhole, {c.step});
        // The marks are changed in a local object and take effect in the chord only through
        // SetArticulations(). The octave cases set 0 strokes, so only the note's height can make
        // them fail.
        CStemArticulations marks = chord->GetArticulations();
        marks.Set(CStemArticulations::TremoloStrokes, c.tremolo);
        chord->SetArticulations(marks);
        // An earlier export is imitated here. The check after the failed one shows that the
        // existing file keeps its content.
        std::ofstream(folder.Path() / "score.xml", std::ios::binary) << "old";
        EXPECT_EQ(Export(), nullptr) << c.what;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("part 1, measure 2"), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(ReadFile(folder.Path() / "score.xml"), "old") << c.what;
        // The fixture gets its own score back, and the used one goes away with fresh at the end of
        // the pass. The checks in this loop are EXPECTs, which do not return, so a failed check
        // still reaches this line.
        std::swap(document.score, fresh.score);
    }
}

} // namespace

namespace {

TEST_F(MusicXmlNoteTest, MetronomeUnitThatNamesNoValueCountsAsQuarter) {
    BuildPart(1, 1);
    auto* metronome = new CTempoMarkChunk(++document.counter);
    // The unit given here names no note value, so the writer falls back to a quarter. The sound
    // tempo then equals the printed number, 72, with no conversion as for a dotted beat.
    metronome->SetTempo(0, 0, 72, true);
    metronome->SetMeasurePosition(100);
    Measure(0, 0)->AddChunk(metronome);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    std::vector<std::string> directions;
    for (const Node* direction : MeasureNode(*root, 0)->All("direction"))
        directions.push_back(Compact(*direction));
    EXPECT_EQ(directions,
              (std::vector<std::string>{"direction[placement=above](direction-type(metronome(beat-unit("
                                        "quarter),per-minute(72))),staff(1),sound[tempo=72])"}));
}

} // namespace
