// The note import: staves and voices, events and graces, rests and chords, pitches, note values, ties,
// slurs, beams, tuplets, articulations, tablature and percussion heads, backup and forward, and the values a
// damaged or hostile file may hold.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiInstrument.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/musicxml/import/MusicXmlImportTestSupport.h"

namespace {

using musicxml_import_test::Attributes;
using musicxml_import_test::CImportedScore;
using musicxml_import_test::Measure;
using musicxml_import_test::Note;
using musicxml_import_test::Part;
using musicxml_import_test::PartwiseScore;
using musicxml_import_test::ScorePart;

// The clef both builders below use unless a test passes its own attributes. Height checks depend
// on it, such as F4 standing three steps above middle C, and the tests with two staves append a
// second clef to it.
const std::string kTrebleClef = "<clef><sign>G</sign><line>2</line></clef>";

// One part "P1" of the measures; the first starts with divisions 1 in 4/4 and the attributes' extra
// elements (a treble clef unless given).
std::string Score(std::initializer_list<std::string> contents, const std::string& extra = kTrebleClef,
                  const std::string& scorePartExtra = "") {
    std::vector<std::string> measures;
    int number = 1;
    for (const std::string& content : contents) {
        // Only measure 1 carries attributes, so later measures rely on divisions, metre and clef
        // carrying over. The number must be tested here, before the increment on the next line
        // moves it on.
        const std::string prefix = number == 1 ? Attributes(1, 4, 4, extra) : "";
        measures.push_back(Measure(std::to_string(number++), prefix + content));
    }
    std::string part = "<part id=\"P1\">";
    for (const std::string& measure : measures)
        part += measure;
    part += "</part>";
    // The extra text for the part list entry is how a test adds instruments; it stays apart from
    // the extra attributes, which go inside the first measure.
    return PartwiseScore({ScorePart("P1", "Music", scorePartExtra)}, {part});
}

// The first measure's content of ImportUnfinished: divisions 1 in 4/4 and the attributes' extra elements.
std::string First(const std::string& content, const std::string& extra = kTrebleClef) {
    // Gives bare measure content without a measure element, because ImportUnfinished wraps each
    // string itself. Passing it to Score would put a second set of attributes into the first
    // measure.
    return Attributes(1, 4, 4, extra) + content;
}

// A grace note has no duration element, so the import cannot advance its time by it. The notes of
// a test may therefore be counted in divisions as if the graces were absent.
std::string Grace(const std::string& step, int octave) {
    return "<note><grace/><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><type>eighth</type></note>";
}

// The duration counts in divisions, not quarters: with divisions 1 a backup of 2 goes back two
// quarters, with divisions 2 only one.
std::string Backup(int duration) {
    return "<backup><duration>" + std::to_string(duration) + "</duration></backup>";
}

// The column is the measure and the row is the staff, both counted from 0. The defaults pick the
// first measure of the top staff, which is all that most tests look at.
std::vector<CVerticalEventChunk*> Events(const CImportedScore& imported, int column = 0, int row = 0) {
    return imported.Chunks<CVerticalEventChunk>(column, row);
}

// In an unfinished import a measure spans 32768, and a note starting at p divisions sits at (p +
// 1) * step - 1, whatever its own length. In 4/4 with divisions 1 the step is 8192, so p = 0, 1, 2
// give 8191, 16383, 24575, and the last place is 32767.
std::vector<int32_t> PositionsOf(const std::vector<CVerticalEventChunk*>& events) {
    std::vector<int32_t> positions;
    for (const CVerticalEventChunk* event : events)
        positions.push_back(event->GetPosition());
    return positions;
}

// The chords of the measure, event by event and slot by slot.
std::vector<CStemChunk*> Chords(const CImportedScore& imported, int column = 0, int row = 0) {
    std::vector<CStemChunk*> chords;
    for (const CVerticalEventChunk* event : Events(imported, column, row)) {
        // An event has four voice slots, each empty or holding a chord or a rest. The cast gives
        // null for an empty slot as well as for a rest, so both are skipped, and chords of one
        // event come out in slot order.
        for (int slot = 0; slot < 4; ++slot) {
            if (auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot)))
                chords.push_back(chord);
        }
    }
    return chords;
}

// Walks events and slots in the same order as Chords, so an index into the result follows time
// first and voice slot second. Hidden rests are included; a test that cares must ask IsHidden.
std::vector<CRestChunk*> Rests(const CImportedScore& imported, int column = 0, int row = 0) {
    std::vector<CRestChunk*> rests;
    for (const CVerticalEventChunk* event : Events(imported, column, row)) {
        for (int slot = 0; slot < 4; ++slot) {
            if (auto* rest = dynamic_cast<CRestChunk*>(event->GetVoiceChunk(slot)))
                rests.push_back(rest);
        }
    }
    return rests;
}

// Imports measures of one part "P1" into a prepared importer and stops there: the score is not finished, so
// the events keep the position fractions the import gave them (the finishing layout respaces them).
void ImportUnfinished(CImportedScore& imported, std::initializer_list<std::string> measures) {
    // The access object drives the importer's steps one at a time, and their order matters: the
    // import begins with the transaction, the part starts before its measures, and EndImport
    // closes the run.
    COperationTransaction transaction(&imported.document, nullptr, &imported.document.counter);
    CMusicXmlImport importer(imported.Score(), nullptr);
    CMusicXmlImportTestAccess access(importer);
    access.BeginImport(&transaction);
    access.StartPart("P1");
    int index = 0;
    for (const std::string& measure : measures) {
        // A new document for each measure; its root is used only during the ImportMeasure call
        // below, while the document is still alive.
        CQLXmlDocument xml;
        // A fatal assertion needs a function returning void, which is why this helper hands its
        // result back through the parameter. On failure it leaves only this helper, and the
        // calling test runs on with a partly filled score.
        ASSERT_TRUE(ParseXmlBuffer(xml, "<measure>" + measure + "</measure>", "measure"));
        // Measure indices count from 0 and match the column that Events and Chords take, so the
        // second string of the list is read back with column 1.
        access.ImportMeasure(xml.GetRoot(), index++);
    }
    access.EndImport();
}

// Slurs and tuplets are kept by the staff rather than by a measure, so there is a row but no
// column here. The cast picks one kind out of the mixed list.
template <class TLong> std::vector<TLong*> LongChunks(const CImportedScore& imported, int row = 0) {
    std::vector<TLong*> found;
    CStaff* staff = imported.Staff(row);
    // A row without a staff gives an empty list instead of a crash, so a test should also check
    // the staff count before it takes an empty result as proof.
    for (int i = 0; staff && i < staff->GetLongChunkCount(); ++i) {
        if (auto* data = dynamic_cast<TLong*>(staff->GetLongChunk(i)))
            found.push_back(data);
    }
    return found;
}

// ---- Staves and voices

TEST(MusicXmlImportNotes, StaffNumbersSelectSlotsUpToTheCap) {
    struct SCase {
        const char* staff;
        int staves; // staves of the part afterwards
        int row;    // where the note lands, -1: nowhere
    } cases[] = {
        {"3", 3, 2},                                                 // slots 1 and 2 are made first
        {"1", 1, 0},       {"0", 1, 0}, {"-2", 1, 0}, {"2.5", 1, 0}, // a bad number is dropped: staff 1
        {"100", 100, 99},                                            // the last slot there is
        {"101", 1, -1},                                              // past the cap the note is dropped
        {"100000", 1, -1},
    };
    for (const SCase& c : cases) {
        CImportedScore imported;
        // The import must succeed in every case, also where the staff number is bad or too high:
        // the damage costs at most the note, never the whole score.
        ASSERT_TRUE(imported.Import(
            Score({Note("C", 4, 1, "quarter", std::string("<staff>") + c.staff + "</staff>")})))
            << c.staff;
        EXPECT_EQ(imported.StaffCount(), c.staves) << c.staff;
        // Visits each staff, not just the expected one, so a note written twice or to a wrong
        // staff is caught. With row -1 no staff matches, and all of them must be empty.
        for (int row = 0; row < imported.StaffCount(); ++row)
            EXPECT_EQ(Chords(imported, 0, row).size(), row == c.row ? 1u : 0u) << c.staff << " row " << row;
    }
}

TEST(MusicXmlImportNotes, AnyVoiceNumberFindsASlotBesideVoiceOne) {
    // Voice 1 takes slot 0; the second voice takes its slot (voice - 1) modulo 4, or the first free one when
    // that is slot 0. Either way both chords share the event. (The measure's voices are numbered again at
    // its end, so the slots themselves are not kept.)
    for (const char* voice : {"2", "4", "5", "7", "9", "0", "-3", "-1", "x", "99999999999999999999"}) {
        CImportedScore imported;
        // The backup returns to p = 0, so both notes compete for slots of one event. Voice 7 gives
        // (7 - 1) mod 4 = 2; voice 5 gives 0, which voice 1 holds, so it takes the first free
        // slot, 1.
        ImportUnfinished(imported,
                         {First(Note("C", 4, 1, "quarter", "<voice>1</voice>") + Backup(1) +
                                Note("E", 4, 1, "quarter", std::string("<voice>") + voice + "</voice>"))});
        const auto events = Events(imported);
        ASSERT_EQ(events.size(), 1u) << voice;
        // Two voices prove that the second note neither replaced the first nor was dropped, even
        // for text that is no number or a number too large to hold.
        EXPECT_EQ(events[0]->CountVoices(true), 2) << voice;
    }
    // Five voices at one position: the fifth finds no slot and makes no chord.
    CImportedScore imported;
    // Voices 1 to 4 take slots 0 to 3. Voice 5 maps to (5 - 1) mod 4 = 0, finds it taken, and has
    // no free slot to fall back on.
    ImportUnfinished(imported, {First(Note("C", 4, 1, "quarter", "<voice>1</voice>") + Backup(1) +
                                      Note("D", 4, 1, "quarter", "<voice>2</voice>") + Backup(1) +
                                      Note("E", 4, 1, "quarter", "<voice>3</voice>") + Backup(1) +
                                      Note("F", 4, 1, "quarter", "<voice>4</voice>") + Backup(1) +
                                      Note("G", 4, 1, "quarter", "<voice>5</voice>"))});
    const auto events = Events(imported);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->CountVoices(true), 4);
}

// ---- Events, graces, chords and rests

TEST(MusicXmlImportNotes, GraceNotesSitJustAfterTheirPositionAndTheMainNoteAtItsEnd) {
    // Divisions 2 in 8/4: the step is 32768 / 16 = 2048; a forward brings p to 4.
    CImportedScore imported;
    // A bar of 8/4 with divisions 2 holds 16 divisions. The forward has no voice, so it leaves no
    // rest behind that would add an event to the ones counted below.
    const std::string measure = Attributes(2, 8, 4, kTrebleClef) +
                                "<forward><duration>4</duration></forward>" + Grace("C", 5) + Grace("D", 5) +
                                Grace("E", 5) + Note("F", 5, 2);
    ImportUnfinished(imported, {measure});
    const auto events = Events(imported);
    // Graces count up from the start of their division and the main note sits at the last place of
    // the same division, so the order by position is the order of playing. The main note lasts two
    // divisions but still sits at the end of its first.
    EXPECT_EQ(PositionsOf(events),
              (std::vector<int32_t>{4 * 2048 + 1, 4 * 2048 + 2, 4 * 2048 + 3, 5 * 2048 - 1}));
    ASSERT_EQ(events.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(events[size_t(i)]->IsGrace()) << i;
    EXPECT_FALSE(events[3]->IsGrace());
    // The grace notes took no time: a note after the main one sits one quarter on.
    CImportedScore next;
    // Here the step is 8192: the grace is at 0 + 1, F5 at 8192 - 1 and G5 at 2 * 8192 - 1, the
    // same places the two notes would have without the grace.
    ImportUnfinished(next, {First(Grace("C", 5) + Note("F", 5, 1) + Note("G", 5, 1))});
    EXPECT_EQ(PositionsOf(Events(next)), (std::vector<int32_t>{1, 8191, 16383}));
}

TEST(MusicXmlImportNotes, AChordNoteAfterABackupJoinsTheLastChordOfTheMeasure) {
    CImportedScore imported;
    // The chord note names voice 1 on purpose, while the note before it is in voice 2. Only the
    // order in the file may decide which chord it joins.
    const std::string chordNote = "<note><chord/><pitch><step>B</step><octave>3</octave></pitch>"
                                  "<duration>1</duration><voice>1</voice><type>quarter</type></note>";
    // Time runs 0, 1, 2 through C5 and D5, back to 0, then to 2 with the half note G3. If the
    // chord note advanced time as well, A3 would start at 3 and sit at 32767.
    ImportUnfinished(imported, {First(Note("C", 5, 1, "quarter", "<voice>1</voice>") +
                                      Note("D", 5, 1, "quarter", "<voice>1</voice>") + Backup(2) +
                                      Note("G", 3, 2, "half", "<voice>2</voice>") + chordNote +
                                      Note("A", 3, 1, "quarter", "<voice>2</voice>"))});
    // C5 and G3 at p = 0, D5 at p = 1, A3 at p = 2: the chord note took no time.
    const auto events = Events(imported);
    EXPECT_EQ(PositionsOf(events), (std::vector<int32_t>{8191, 16383, 24575}));
    const auto chords = Chords(imported);
    // Four chords from five notes: the first event holds C5 and G3 in two slots, and the other two
    // events hold one chord each.
    ASSERT_EQ(chords.size(), 4u);
    for (const CStemChunk* chord : chords) {
        // The voice-2 half note holds the chord note, whatever the chord note's own voice.
        EXPECT_EQ(chord->GetNoteCount(), chord->GetNoteValue() == 3 ? 2 : 1) << chord->GetPosition();
    }
}

TEST(MusicXmlImportNotes, RestsAndForwardsWithAVoiceLeaveVisibleRests) {
    CImportedScore imported;
    // The first rest is written as a dotted quarter but has duration 1. Its value and dot come
    // from the type and dot elements, while time moves by the duration alone.
    ImportUnfinished(imported,
                     {First("<note><rest/><duration>1</duration><voice>1</voice><type>quarter</type>"
                            "<dot/></note>"
                            "<forward><duration>2</duration><voice>2</voice></forward>"
                            // Without a voice a forward only moves on.
                            "<forward><duration>1</duration></forward>" +
                            Note("C", 5, 1))});
    const auto rests = Rests(imported);
    // One rest is written and one comes from the forward with a voice. The forward without a voice
    // must not add a third.
    ASSERT_EQ(rests.size(), 2u);
    EXPECT_EQ(rests[0]->GetNoteValue(), 4);
    EXPECT_EQ(rests[0]->GetDots(), 1);
    EXPECT_FALSE(rests[0]->IsHidden());
    // The forward's rest: two quarters make a half.
    EXPECT_EQ(rests[1]->GetNoteValue(), 3);
    EXPECT_EQ(rests[1]->GetDots(), 0);
    EXPECT_FALSE(rests[1]->IsHidden());
    // rest (p 0 → 1), forward (1 → 3), forward (3 → 4): the note lands at p = 4, clamped to the end.
    EXPECT_EQ(PositionsOf(Events(imported)), (std::vector<int32_t>{8191, 16383, 32767}));
    EXPECT_EQ(Chords(imported).size(), 1u);
}

// ---- Pitches and values

TEST(MusicXmlImportNotes, AccidentalsAreWrittenOnlyWhenTheFileShowsThem) {
    CImportedScore imported;
    // Four F4 quarters that differ only in alter and accidental: alter alone, alter with a shown
    // sharp, a shown double flat without alter, and an accidental name the import has no sign for.
    ASSERT_TRUE(imported.Import(Score({
        "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
        "<type>quarter</type></note>"
        "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
        "<type>quarter</type><accidental>sharp</accidental></note>"
        "<note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
        "<accidental>flat-flat</accidental></note>"
        "<note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
        "<accidental>slash-quarter-sharp</accidental></note>",
    })));
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 4u);
    // In note order: alter alone leaves the flags at 0, the sharp sets 0x80, the double flat sets
    // 0x30, and the quarter-tone name leaves 0 instead of picking a near sign.
    const uint8_t expected[] = {0x00, 0x80, 0x30, 0x00};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(chords[i]->GetNoteCount(), 1);
        EXPECT_EQ(chords[i]->GetLowestNote()->GetAccidentalFlags(), expected[i]) << i;
        // "alter" moves nothing: every F4 stands on the same line, the key gives its pitch.
        EXPECT_EQ(chords[i]->GetLowestNote()->GetPositionWord(),
                  chords[0]->GetLowestNote()->GetPositionWord());
    }
    // Treble clef: F4 is one step above the bottom line E4.
    EXPECT_EQ(chords[0]->GetLowestNote()->GetPositionWord() & 0xFFFF,
              (CClefChunk::GetMiddleCWord(CClefChunk::KindTreble) + 3) & 0xFFFF);
}

TEST(MusicXmlImportNotes, NoteValuesComeFromTheTypeOrElseFromTheDuration) {
    struct SCase {
        int divisions;
        int duration;
        // With a known type the duration has no say in the value, and the dots are the dot
        // elements counted. An eighth with two dots and duration 1 stays an eighth with two dots.
        const char* type; // "" none
        int dots;         // "dot" elements
        // Codes run from long to short: 1 breve, 2 whole, 3 half, 4 quarter, 5 eighth, 6
        // sixteenth, down to 9 for a 128th. The ends take in what lies beyond them: a long gives 1
        // and a 256th gives 9.
        int code;
        int expectedDots;
    } cases[] = {
        {1, 8, "", 0, 1, 0},   // q = 8: breve
        {1, 6, "", 0, 2, 1},   // 6: dotted whole
        {2, 7, "", 0, 3, 2},   // 3.5: double-dotted half
        {2, 3, "", 0, 4, 1},   // 1.5: dotted quarter
        {4, 1, "", 0, 6, 0},   // 0.25: sixteenth
        {100, 3, "", 0, 9, 0}, // 0.03: 128th
        {1, 1, "eighth", 2, 5, 2}, {1, 1, "long", 0, 1, 0},
        {1, 1, "256th", 0, 9, 0},  {1, 3, "maxima", 0, 3, 1}, // an unknown type falls back to the duration
    };
    for (const SCase& c : cases) {
        std::string note = "<note><pitch><step>C</step><octave>5</octave></pitch><duration>" +
                           std::to_string(c.duration) + "</duration>";
        // An empty type leaves the whole element out, so the value must come from duration /
        // divisions in quarters: 7 / 2 = 3.5 is 2 + 1 + 0.5, a half with two dots.
        if (*c.type)
            note += std::string("<type>") + c.type + "</type>";
        for (int i = 0; i < c.dots; ++i)
            note += "<dot/>";
        note += "</note>";
        CImportedScore imported;
        // Built by hand rather than with Score, because Score fixes divisions at 1 and these cases
        // vary it.
        ASSERT_TRUE(imported.Import(
            PartwiseScore({ScorePart("P1", "Music")},
                          {Part("P1", {Measure("1", Attributes(c.divisions, 4, 4, kTrebleClef) + note)})})));
        const auto chords = Chords(imported);
        ASSERT_EQ(chords.size(), 1u) << c.divisions << "/" << c.duration << c.type;
        EXPECT_EQ(chords[0]->GetNoteValue(), c.code) << c.divisions << "/" << c.duration << c.type;
        EXPECT_EQ(chords[0]->GetDots(), c.expectedDots) << c.divisions << "/" << c.duration << c.type;
    }
}

// ---- Ties and slurs

TEST(MusicXmlImportNotes, TiesJoinAStartToTheNextStopOnTheSameLine) {
    const std::string start = "<tie type=\"start\"/>";
    const std::string stop = "<tie type=\"stop\"/>";
    CImportedScore imported;
    // The four quarters fill the first bar, so A5 opens the second one. This tests that an open
    // tie is carried over the barline only to a note of its own pitch.
    ASSERT_TRUE(imported.Import(Score({Note("C", 5, 1, "quarter", start) + Note("C", 5, 1, "quarter", stop) +
                                           // A stop without a start ties nothing.
                                           Note("E", 5, 1, "quarter", stop) +
                                           // A start whose stop names another pitch stays open.
                                           Note("G", 5, 1, "quarter", start),
                                       Note("A", 5, 4, "whole", stop)})));
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 4u);
    // A tie is a link from the head that starts it to the head that ends it. The checks below read
    // the link from both ends, where null means no tie.
    EXPECT_EQ(chords[0]->GetLowestNote()->GetTiedToHead(), chords[1]->GetLowestNote());
    EXPECT_EQ(chords[2]->GetLowestNote()->GetTiedFromHead(), nullptr);
    EXPECT_EQ(chords[3]->GetLowestNote()->GetTiedToHead(), nullptr);
    const auto next = Chords(imported, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->GetLowestNote()->GetTiedFromHead(), nullptr);
}

// The extra attributes are put straight after the type's closing quote, so they must begin with a
// space, as the placements below do. Without a number attribute the slur counts as number 1.
std::string Slur(const std::string& type, const std::string& more = "") {
    return "<notations><slur type=\"" + type + "\"" + more + "/></notations>";
}

TEST(MusicXmlImportNotes, ASlurSpansFromItsStartToItsStopOnItsSide) {
    struct SCase {
        const char* placement;
        bool down;
    } cases[] = {{" placement=\"below\"", true}, {" placement=\"above\"", false}};
    for (const SCase& c : cases) {
        CImportedScore imported;
        ASSERT_TRUE(
            imported.Import(Score({Note("C", 5, 1, "quarter", Slur("start", c.placement)) + Note("D", 5, 1) +
                                   Note("E", 5, 1) + Note("F", 5, 1, "quarter", Slur("stop"))})));
        const auto slurs = LongChunks<CSlurChunkData>(imported);
        ASSERT_EQ(slurs.size(), 1u) << c.placement;
        // The count includes both end chords and the two between them, which carry no slur element
        // of their own.
        EXPECT_EQ(slurs[0]->GetChordCount(), 4) << c.placement;
        EXPECT_EQ(slurs[0]->IsCurvedDown(), c.down) << c.placement;
    }
    // A note that ends slur 1 and starts the next slur 1 makes both; numbers past 6 are ignored.
    CImportedScore imported;
    // D5 is both an end and a start of the same slur number. The stop must free the number before
    // the start takes it again, or the second slur would be lost.
    ASSERT_TRUE(imported.Import(Score({Note("C", 5, 1, "quarter", Slur("start")) +
                                       Note("D", 5, 1, "quarter",
                                            "<notations><slur type=\"stop\"/><slur type=\"start\"/>"
                                            "<slur type=\"start\" number=\"7\"/></notations>") +
                                       Note("E", 5, 1) + Note("F", 5, 1, "quarter", Slur("stop"))})));
    const auto slurs = LongChunks<CSlurChunkData>(imported);
    ASSERT_EQ(slurs.size(), 2u);
    // The first slur covers C5 and D5, the second D5, E5 and F5, so D5 counts twice: 2 + 3 = 5.
    // Summing keeps the check independent of the order in which the staff lists them.
    EXPECT_EQ(slurs[0]->GetChordCount() + slurs[1]->GetChordCount(), 5);
}

TEST(MusicXmlImportNotes, ASlurStopOnAnotherStaffEndsOnTheStaffOfItsStart) {
    CImportedScore imported;
    // After the backup of 2 the second staff runs alongside the first, so D3 with the stop sounds
    // at the same time as D5. D5 gives no staff and falls to the first one.
    ASSERT_TRUE(imported.Import(Score(
        {Note("C", 5, 1, "quarter", "<staff>1</staff>" + Slur("start")) + Note("D", 5, 1) + Backup(2) +
         Note("C", 3, 1, "quarter", "<staff>2</staff>") +
         Note("D", 3, 1, "quarter", "<staff>2</staff>" + Slur("stop"))},
        "<staves>2</staves>" + kTrebleClef + "<clef number=\"2\"><sign>F</sign><line>4</line></clef>")));
    ASSERT_EQ(imported.StaffCount(), 2);
    const auto slurs = LongChunks<CSlurChunkData>(imported, 0);
    ASSERT_EQ(slurs.size(), 1u);
    // The two chords are C5 and D5: the slur stays among chords of its own staff, and D3 only
    // tells where in time it ends.
    EXPECT_EQ(slurs[0]->GetChordCount(), 2);
    EXPECT_TRUE(LongChunks<CSlurChunkData>(imported, 1).empty());
    // A stop without a start makes nothing.
    CImportedScore lone;
    ASSERT_TRUE(lone.Import(Score({Note("C", 5, 1, "quarter", Slur("stop"))})));
    EXPECT_TRUE(LongChunks<CSlurChunkData>(lone).empty());
}

// ---- Beams, tuplets, articulations

std::string Beam(const std::string& text, int number = 1) {
    // Number 1 is the main beam, which groups the chords. Higher numbers are the shorter beams,
    // used here for the hooks of the sixteenths.
    return "<beam number=\"" + std::to_string(number) + "\">" + text + "</beam>";
}

TEST(MusicXmlImportNotes, BeamsJoinTheirChordsAndHooksPickTheirSide) {
    CImportedScore imported;
    // Three groups in a row: three plain eighths, a dotted eighth with a sixteenth, and two
    // sixteenths. With divisions 4 their durations are 2 + 2 + 2, 3 + 1 and 1 + 1.
    ASSERT_TRUE(imported.Import(PartwiseScore(
        {ScorePart("P1", "Music")},
        {Part("P1",
              {Measure("1", Attributes(4, 4, 4, kTrebleClef) + Note("C", 5, 2, "eighth", Beam("begin")) +
                                Note("D", 5, 2, "eighth", Beam("continue")) +
                                Note("E", 5, 2, "eighth", Beam("end")) +
                                Note("F", 5, 3, "eighth", "<dot/>" + Beam("begin")) +
                                Note("G", 5, 1, "16th", Beam("end") + Beam("backward hook", 2)) +
                                Note("A", 5, 1, "16th", Beam("begin") + Beam("forward hook", 2)) +
                                Note("B", 5, 1, "16th", Beam("end")))})})));
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 7u);
    // Chords of one group share one beam object, so comparing pointers is enough to tell whether
    // two chords are beamed together.
    CBeamChunkData* first = chords[0]->GetBeam();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetStemCount(), 3);
    EXPECT_EQ(chords[2]->GetBeam(), first);
    ASSERT_NE(chords[3]->GetBeam(), nullptr);
    EXPECT_NE(chords[3]->GetBeam(), first);
    EXPECT_EQ(chords[4]->GetBeam(), chords[3]->GetBeam());
    // The side of a half beam is 0 for a backward hook, pointing to the chord before, and 1 for a
    // forward one. G5 ends its group and A5 starts one, so each hook points into its own group.
    EXPECT_EQ(chords[4]->GetParam(CStemChunk::ParamHalfBeamSide), 0);
    EXPECT_EQ(chords[5]->GetParam(CStemChunk::ParamHalfBeamSide), 1);
    EXPECT_EQ(chords[6]->GetBeam(), chords[5]->GetBeam());
}

TEST(MusicXmlImportNotes, NotesOfABeamOrAChordOnAnotherStaffAreWrittenFromItsStaff) {
    const std::string twoStaves =
        "<staves>2</staves>" + kTrebleClef + "<clef number=\"2\"><sign>F</sign><line>4</line></clef>";
    // The chord element ties this C3 to the E5 before it, although it names the other staff. Chord
    // membership must win, with the staff kept only in the head's position.
    const std::string lowC =
        "<note><chord/><pitch><step>C</step><octave>3</octave></pitch><duration>1</duration>"
        "<type>quarter</type><staff>2</staff></note>";
    CImportedScore imported;
    ImportUnfinished(imported, {Attributes(2, 4, 4, twoStaves) +
                                Note("C", 5, 1, "eighth", "<staff>1</staff>" + Beam("begin")) +
                                Note("C", 3, 1, "eighth", "<staff>2</staff>" + Beam("end")) +
                                Note("E", 5, 2, "quarter", "<staff>1</staff>") + lowC});
    ASSERT_EQ(imported.StaffCount(), 2);
    // Both C3 notes name staff 2, yet neither may leave a chord there. One belongs to the beam and
    // the other to the chord, and both of those began on staff 1.
    EXPECT_TRUE(Chords(imported, 0, 1).empty());
    const auto chords = Chords(imported, 0, 0);
    ASSERT_EQ(chords.size(), 3u);
    EXPECT_EQ(chords[1]->GetBeam(), chords[0]->GetBeam());
    // C3 lies an octave below middle C, which is seven staff steps, so the word is the bass clef's
    // middle C minus 7.
    const int32_t bassC3 = CClefChunk::GetMiddleCWord(CClefChunk::KindBass) - 7;
    // The beamed C3 and the chord's C3 sit on the staff below, read with its bass clef.
    for (const CStemChunk* chord : {chords[1], chords[2]}) {
        const CNoteChunk* low = chord->GetLowestNote();
        ASSERT_NE(low, nullptr);
        // The position word has two parts: selector bits that say which staff the head stands on,
        // and the height on that staff. Both must be checked, since the same height read with the
        // treble clef would be another pitch.
        EXPECT_EQ(low->GetPositionWord() & kStaffSelectorMask, kStaffSelectorBelow);
        EXPECT_EQ(StaffWordWithoutSelector(low->GetPositionWord()), bassC3);
    }
    EXPECT_EQ(chords[2]->GetNoteCount(), 2);
}

// The duration stays 2 for every ratio. With divisions 6 that is exact for a triplet eighth, 3 * 2
// / 3 = 2. Without a tuplet type the note has the ratio but no start or stop mark, like the middle
// note of a group.
std::string TupletNote(const std::string& step, int actual, int normal, const std::string& tuplet) {
    return Note(step, 5, 2, "eighth",
                "<time-modification><actual-notes>" + std::to_string(actual) +
                    "</actual-notes><normal-notes>" + std::to_string(normal) +
                    "</normal-notes></time-modification>" +
                    (tuplet.empty() ? "" : "<notations><tuplet type=\"" + tuplet + "\"/></notations>"));
}

TEST(MusicXmlImportNotes, TupletsSpanTheirNotesWithTheirLabel) {
    // The usual ratios 3:2 and 5:4 are labelled with the first number only, while 3:4 shows both.
    // A ratio of 1:1 or one with a zero makes no tuplet, though its notes still carry start and
    // stop marks.
    struct SCase {
        int actual;
        int normal;
        size_t tuplets;
        const char* text;
    } cases[] = {{3, 2, 1, "3"}, {5, 4, 1, "5"}, {3, 4, 1, "3:4"},
                 {1, 1, 0, ""},  {0, 2, 0, ""},  {3, 0, 0, ""}};
    for (const SCase& c : cases) {
        CImportedScore imported;
        ASSERT_TRUE(imported.Import(PartwiseScore(
            {ScorePart("P1", "Music")},
            {Part("P1", {Measure("1", Attributes(6, 4, 4, kTrebleClef) +
                                          TupletNote("C", c.actual, c.normal, "start") +
                                          TupletNote("D", c.actual, c.normal, "") +
                                          TupletNote("E", c.actual, c.normal, "stop") +
                                          // After the stop the next tuplet note starts a new one.
                                          TupletNote("F", c.actual, c.normal, "start"))})})));
        const auto tuplets = LongChunks<CTupletChunkData>(imported);
        // Each score holds two start marks, on C and on F, so a usable ratio gives two tuplets,
        // the second one without a stop. The count in the case only tells none from some.
        ASSERT_EQ(tuplets.size(), c.tuplets == 0 ? 0u : 2u) << c.actual << ":" << c.normal;
        if (tuplets.empty())
            continue;
        EXPECT_EQ(tuplets[0]->GetActual(), c.actual);
        EXPECT_EQ(tuplets[0]->GetNormal(), c.normal);
        EXPECT_EQ(tuplets[0]->GetText(), c.text);
        // C, D and E belong to the first tuplet, and F after the stop must not be added to it.
        EXPECT_EQ(tuplets[0]->GetAssociatedCount(), 3) << c.actual << ":" << c.normal;
    }
}

TEST(MusicXmlImportNotes, ArticulationsSetTheirByteForTheirSide) {
    CImportedScore imported;
    // Four marks on one note with mixed sides, so that a side taken over from the mark before
    // would show up. The accent has no placement and follows a mark that stands below.
    ASSERT_TRUE(imported.Import(Score({Note("C", 5, 1, "quarter",
                                            "<notations><articulations><staccato placement=\"below\"/>"
                                            "<accent/><strong-accent placement=\"above\"/>"
                                            "<tenuto placement=\"below\"/></articulations></notations>") +
                                       Note("D", 5, 1)})));
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 2u);
    // Each kind of mark has its own byte, and the byte's value gives the side: 1 for below and 255
    // for above.
    const CStemArticulations& marks = chords[0]->GetArticulations();
    EXPECT_EQ(marks.Get(0), 1);   // staccato below
    EXPECT_EQ(marks.Get(1), 255); // accent without placement: above
    EXPECT_EQ(marks.Get(2), 255); // strong accent above
    EXPECT_EQ(marks.Get(4), 1);   // tenuto below
    EXPECT_FALSE(chords[1]->GetArticulations().HasMarkings());
}

TEST(MusicXmlImportNotes, StemDirectionsPointTheStem) {
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(Score(
        {Note("C", 5, 1, "quarter", "<stem>down</stem>") + Note("C", 4, 1, "quarter", "<stem>up</stem>")})));
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 2u);
    // The sign of the raw length is the direction, negative for down and positive for up. Only the
    // sign is checked, as the length itself is not what the file sets.
    EXPECT_LT(chords[0]->GetStemLengthRaw(), 0);
    EXPECT_GT(chords[1]->GetStemLengthRaw(), 0);
}

TEST(MusicXmlImportNotes, DynamicsOfANoteStandJustBeforeIt) {
    CImportedScore imported;
    // Unfinished on purpose, since the finishing layout would respace the events and the distance
    // of 1 checked below would be lost.
    ImportUnfinished(imported, {First(Note("C", 5, 1) + Note("D", 5, 1, "quarter",
                                                             "<notations><dynamics><ff/><sfz/></dynamics>"
                                                             "</notations>"))});
    const auto marks = imported.Chunks<CDynaSymbolChunk>(0, 0);
    // The element names two dynamics but yields a single mark, so a note never gets two of them at
    // one position.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->GetKind(), 9);
    // D5 starts at p = 1 and sits at 2 * 8192 - 1 = 16383. The mark one place earlier sorts before
    // its note but still after the note in front, at 8191.
    EXPECT_EQ(marks[0]->GetPosition(), 16383 - 1);
}

TEST(MusicXmlImportNotes, TheFirstNoteOfAVoiceGivesItTheSoundOfItsInstrument) {
    // Two instruments with clearly different programs. The note's choice is the second one, so a
    // voice that simply took the part's first instrument would be noticed.
    const std::string instruments =
        "<score-instrument id=\"I1\"><instrument-name>Piano</instrument-name></score-instrument>"
        "<score-instrument id=\"I2\"><instrument-name>Strings</instrument-name></score-instrument>"
        "<midi-instrument id=\"I1\"><midi-program>1</midi-program></midi-instrument>"
        "<midi-instrument id=\"I2\"><midi-program>49</midi-program></midi-instrument>";
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(Score({Note("C", 5, 1, "quarter", "<instrument id=\"I2\"/>") +
                                       // A later note of the voice with another instrument changes nothing.
                                       Note("D", 5, 1, "quarter", "<instrument id=\"I1\"/>")},
                                      kTrebleClef, instruments)));
    const CMidiInstrument* first = imported.Staff(0)->GetVoiceInstrumentSlot(0);
    const CMidiInstrument* second = imported.Staff(0)->GetVoiceInstrumentSlot(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Programs in the file count from 1 and in the model from 0, so 49 becomes 48, and 1 becomes
    // the 0 of the next check.
    EXPECT_EQ(first->GetOwnProgram(), 48);
    // The voices without notes take the part's first instrument.
    EXPECT_EQ(second->GetOwnProgram(), 0);
}

// ---- Tablature and percussion

TEST(MusicXmlImportNotes, TablatureNotesTakeTheirStringAndFret) {
    const std::string tab =
        "<clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6</staff-lines>"
        "</staff-details>";
    // The pitch is E4 for every note on purpose: string and fret must come from the technical
    // element, not be worked out from the pitch.
    auto fretted = [](const std::string& string, const std::string& fret) {
        return "<note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><type>quarter</"
               "type>"
               "<notations><technical><string>" +
               string + "</string><fret>" + fret + "</fret></technical></notations></note>";
    };
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(Score({fretted("1", "3") + fretted("6", "12") +
                                       // String 7 of six: no fret number; fret 100: the fret is dropped.
                                       fretted("7", "1") + fretted("2", "100")},
                                      tab)));
    // Collects the tablature chords of the first voice slot. The list keeps the file's order, so
    // it can be matched by index with the expected values.
    std::vector<CTabulatureStemChunk*> chords;
    for (const CVerticalEventChunk* event : Events(imported))
        if (auto* chord = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceChunk(0)))
            chords.push_back(chord);
    ASSERT_EQ(chords.size(), 4u);
    // Strings count from the top in the file and from the bottom, starting at 0, in the model.
    // With six lines string 1 is 6 - 1 = 5, string 6 is 0 and string 2 is 4. String 7 would be -1,
    // so its chord stays without notes.
    struct SExpected {
        int notes;
        int string;
        int fret;
    } expected[] = {{1, 5, 3}, {1, 0, 12}, {0, 0, 0}, {1, 4, 0}};
    for (size_t i = 0; i < chords.size(); ++i) {
        ASSERT_EQ(chords[i]->GetNoteCount(), expected[i].notes) << i;
        // A chord without notes has no note 0 to ask for, so the string and fret checks must be
        // skipped.
        if (expected[i].notes == 0)
            continue;
        const CTabulatureNoteChunk* note = chords[i]->GetNoteAt(0);
        EXPECT_EQ(note->GetString(), expected[i].string) << i;
        EXPECT_EQ(note->GetParam(CTabulatureNoteChunk::ParamFret), expected[i].fret) << i;
    }
}

TEST(MusicXmlImportNotes, PercussionNotesFillTheDrumKitOfTheirHeight) {
    // The note refers to this id, and the id leads to the drum sound. The display step and octave
    // give only the height on the staff.
    const std::string instruments =
        "<score-instrument id=\"P1-I39\"><instrument-name>Snare</instrument-name></score-instrument>"
        "<midi-instrument id=\"P1-I39\"><midi-channel>10</midi-channel><midi-unpitched>39</midi-unpitched>"
        "</midi-instrument>";
    const std::string note =
        "<note><unpitched><display-step>E</display-step><display-octave>4</display-octave>"
        "</unpitched><duration>1</duration><instrument id=\"P1-I39\"/><type>quarter</type>"
        "</note>";
    CImportedScore imported;
    ASSERT_TRUE(imported.Import(Score({note}, "<clef><sign>percussion</sign></clef>", instruments)));
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 1u);
    // E4 on five lines: 32740 + 2 + 28 − 2 = 32768, the bottom line.
    EXPECT_EQ(chords[0]->GetLowestNote()->GetPositionWord(), 0x88000);
    // The kit is looked up by the number of staff lines and the height of the head. The sound in
    // the file counts from 1, so 39 is stored as 38.
    EXPECT_EQ(imported.Staff(0)->GetDrumKits().GetDrumNote(5, 0x88000), 38);
}

// ---- Backup, forward and extreme values

TEST(MusicXmlImportNotes, PositionsStayInsideTheMeasureWhateverTheDurations) {
    CImportedScore imported;
    // E5 starts at 0 after the backup and ends at 1, so F5 still sits at its normal place, 16383.
    // Its huge duration then pushes G5 and A5 to the end of the bar.
    ImportUnfinished(imported,
                     {First(Note("C", 5, 1) + Backup(100) + Note("E", 5, 1, "quarter", "<voice>2</voice>") +
                            Note("F", 5, 1000000000, "", "<voice>2</voice>") +
                            Note("G", 5, 1000000000, "", "<voice>2</voice>") +
                            // A negative backup and a forward past int64 move nothing.
                            "<backup><duration>-5</duration></backup>" +
                            "<forward><duration>99999999999999999999</duration></forward>" + Note("A", 5, 1)),
                      // The next measure starts afresh.
                      Note("B", 5, 1)});
    const auto events = Events(imported);
    // The backup past the start lands at p = 0: C5 and E5 share the first event; everything after the
    // long notes is clamped to the measure's end.
    EXPECT_EQ(PositionsOf(events), (std::vector<int32_t>{8191, 16383, 32767}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->CountVoices(true), 2);
    // G5 in voice 2 and A5, which names no voice, are both held at the last place and share that
    // event in two slots.
    EXPECT_EQ(events[2]->CountVoices(true), 2);
    // The note of 10^9 quarters is a breve.
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 5u);
    // Third in order after C5 and E5 comes F5. Its type is empty, so the value comes from the
    // duration and stops at the longest one there is, code 1.
    EXPECT_EQ(chords[2]->GetNoteValue(), 1);
    // The overlong time of the first measure must not carry over: B5 sits at the end of the first
    // quarter, as in any fresh measure.
    EXPECT_EQ(PositionsOf(Events(imported, 1)), (std::vector<int32_t>{8191}));
}

TEST(MusicXmlImportNotes, ABadNumberDropsItsElementAndTheNoteKeepsItsDefault) {
    CImportedScore imported;
    // The first note has a bad step, octave, duration and voice at once, yet its valid type still
    // counts. Each element is judged alone, so one bad value does not cost the note.
    ImportUnfinished(imported,
                     {First("<note><pitch><step>H</step><octave>four</octave></pitch><duration>1.5</duration>"
                            "<voice>2b</voice><type>quarter</type></note>"
                            "<note><pitch><step>C</step><octave>12</octave></pitch><duration> 2 </duration>"
                            "<type>half</type></note>" +
                            Note("D", 5, 1))});
    const auto chords = Chords(imported);
    ASSERT_EQ(chords.size(), 3u);
    // Defaults: step C, octave 4, duration 1; octave 12 is out of range: octave 4 again.
    EXPECT_EQ(chords[0]->GetLowestNote()->GetPositionWord(), chords[1]->GetLowestNote()->GetPositionWord());
    // Blanks around a number are allowed: the half note lasts two quarters.
    EXPECT_EQ(PositionsOf(Events(imported)), (std::vector<int32_t>{8191, 16383, 32767}));
}

} // namespace
