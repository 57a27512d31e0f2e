// Measure attributes, directions, barlines and print elements read from small score-partwise files: what each
// element makes in the score, and the bad or extreme values that must neither crash nor land anywhere.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiInstrument.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "tests/exchange/musicxml/import/MusicXmlImportTestSupport.h"

namespace {

using musicxml_import_test::CImportedScore;

// A part of the id whose measures (numbered from 1) hold the contents.
std::string PartOf(const std::string& id, const std::vector<std::string>& contents) {
    std::string measures;
    for (size_t i = 0; i < contents.size(); ++i)
        measures += musicxml_import_test::Measure(std::to_string(i + 1), contents[i]);
    return "<part id=\"" + id + "\">" + measures + "</part>";
}

// A score of one part, "P1", with the measure contents.
std::string OnePart(const std::vector<std::string>& contents) {
    return musicxml_import_test::PartwiseScore({musicxml_import_test::ScorePart("P1", "Piano")},
                                               {PartOf("P1", contents)});
}

// A score of two parts, "P1" and "P2".
std::string TwoParts(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    return musicxml_import_test::PartwiseScore(
        {musicxml_import_test::ScorePart("P1", "Flute"), musicxml_import_test::ScorePart("P2", "Oboe")},
        {PartOf("P1", first), PartOf("P2", second)});
}

// The first attributes of a part: divisions 2 in 4/4, and the staves when there are several.
std::string Opening(int staves = 1) {
    return musicxml_import_test::Attributes(
        2, 4, 4, staves > 1 ? "<staves>" + std::to_string(staves) + "</staves>" : std::string());
}

std::vector<CHairpinChunkData*> HairpinsOf(const CStaff* staff) {
    std::vector<CHairpinChunkData*> found;
    for (int i = 0; staff && i < staff->GetLongChunkCount(); ++i) {
        if (auto* hairpin = dynamic_cast<CHairpinChunkData*>(staff->GetLongChunk(i)))
            found.push_back(hairpin);
    }
    return found;
}

// The key signature that starts in the measure, or null.
const CKeySignatureChunk* OwnKey(const CMeasure* measure) {
    const CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
    return key && key->IsFirstMeasure(measure) ? key : nullptr;
}

} // namespace

// Each Import reads into a new, empty document.
class MusicXmlImportAttributesTest : public ::testing::Test {
protected:
    bool Import(const std::string& text) {
        imported = std::make_unique<CImportedScore>();
        return imported->Import(text);
    }
    CMeasure* Measure(int column, int row) const { return imported->Measure(column, row); }
    CSystem* Column(int column) const { return imported->Column(column); }
    CStaff* Staff(int row) const { return imported->Staff(row); }
    int StaffCount() const { return imported->StaffCount(); }
    template <class TChunk> std::vector<TChunk*> Chunks(int column, int row) const {
        return imported->Chunks<TChunk>(column, row);
    }

    std::unique_ptr<CImportedScore> imported;
};

// ---- Keys and times

TEST_F(MusicXmlImportAttributesTest, KeyChangeGivesEveryStaffItsOwnKeySignature) {
    ASSERT_TRUE(Import(OnePart({Opening(2), "<attributes><key><fifths>-3</fifths></key></attributes>"})));
    const CKeySignatureChunk* upper = OwnKey(Measure(1, 0));
    const CKeySignatureChunk* lower = OwnKey(Measure(1, 1));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    for (const CKeySignatureChunk* key : {upper, lower}) {
        EXPECT_EQ(key->GetCount(), 3);
        EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
        EXPECT_EQ(key->GetMode(), 1);
    }
}

// The opening key is read before "staves" makes the second staff, which takes it then; a numbered key
// belongs to its staff alone and is not overwritten by the first staff's.
TEST_F(MusicXmlImportAttributesTest, KeysReachTheStavesThatStavesAdds) {
    ASSERT_TRUE(
        Import(OnePart({"<attributes><divisions>2</divisions><key><fifths>2</fifths></key>"
                        "<staves>2</staves></attributes>",
                        "<attributes><key number=\"1\"><fifths>1</fifths></key>"
                        "<key number=\"2\"><fifths>-1</fifths></key><staves>2</staves></attributes>"})));
    for (int row = 0; row < 2; ++row) {
        ASSERT_NE(OwnKey(Measure(0, row)), nullptr) << "staff " << row;
        EXPECT_EQ(OwnKey(Measure(0, row))->GetSignedKey(), 2) << "staff " << row;
    }
    ASSERT_NE(OwnKey(Measure(1, 0)), nullptr);
    ASSERT_NE(OwnKey(Measure(1, 1)), nullptr);
    EXPECT_EQ(OwnKey(Measure(1, 0))->GetSignedKey(), 1);
    EXPECT_EQ(OwnKey(Measure(1, 1))->GetSignedKey(), -1);
}

// Two parts share the columns: the first part's meter stays, and a column that only had the meter in force
// gets its own.
TEST_F(MusicXmlImportAttributesTest, TimeOfAColumnThatHasOneKeepsIt) {
    const std::string sixEight =
        "<attributes><time><beats>6</beats><beat-type>8</beat-type></time></attributes>";
    ASSERT_TRUE(Import(TwoParts({musicxml_import_test::Attributes(2, 3, 4), ""},
                                {musicxml_import_test::Attributes(2, 6, 8), sixEight})));
    const CTimeSignatureChunk* first = Column(0)->GetTimeSignature();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetNumerator(), 3);
    EXPECT_EQ(first->GetDenominator(), 4);
    const CTimeSignatureChunk* second = Column(1)->GetTimeSignature();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsFirstMeasure(Column(1)));
    EXPECT_EQ(second->GetNumerator(), 6);
    EXPECT_EQ(second->GetDenominator(), 8);
}

// Beats written as a sum count all their terms; a sum with a term that is not a positive number is no meter.
TEST_F(MusicXmlImportAttributesTest, AdditiveBeatsAddUp) {
    struct SCase {
        const char* beats;
        int32_t numerator; // 0: no time signature
    };
    const SCase cases[] = {{"5", 5}, {"3+2", 5}, {" 2 + 2 + 3 ", 7}, {"3+", 0}, {"3+-2", 0}, {"+", 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.beats);
        ASSERT_TRUE(Import(OnePart({std::string("<attributes><divisions>2</divisions><time><beats>") +
                                    c.beats + "</beats><beat-type>8</beat-type></time></attributes>"})));
        const CTimeSignatureChunk* meter = Column(0)->GetTimeSignature();
        if (c.numerator == 0) {
            EXPECT_EQ(meter, nullptr);
            continue;
        }
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->GetNumerator(), c.numerator);
        EXPECT_EQ(meter->GetDenominator(), 8);
    }
}

// Divisions of 0 leave the rest of their element unread; a time of beat type 0 or of no beats, a key past
// seven accidentals, a fractional number and staff numbers past the cap drop their element; divisions of 2^31
// are taken without overflow.
TEST_F(MusicXmlImportAttributesTest, BadAndExtremeNumbersDropTheirElement) {
    ASSERT_TRUE(Import(OnePart({
        "<attributes><divisions>0</divisions><key><fifths>3</fifths></key></attributes>",
        "<attributes><divisions>2147483648</divisions><time><beats>4</beats><beat-type>0</beat-type></time>"
        "<key><fifths>9</fifths></key><clef "
        "number=\"100000\"><sign>F</sign><line>4</line></clef></attributes>",
        "<attributes><divisions>x</divisions><time><beats>0</beats><beat-type>4</beat-type></time>"
        "<key><fifths>2.5</fifths></key><staves>100000</staves><staff-details><staff-lines>1000</staff-lines>"
        "</staff-details></attributes>",
    })));
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(OwnKey(Measure(column, 0)), nullptr);
        EXPECT_EQ(Column(column)->GetTimeSignature(), nullptr);
        EXPECT_TRUE(Chunks<CClefChunk>(column, 0).empty());
        EXPECT_EQ(Measure(column, 0)->GetParam(CMeasure::ParamLineCount), 5);
    }
    EXPECT_LE(StaffCount(), 100);
}

// ---- Clefs and staff details

TEST_F(MusicXmlImportAttributesTest, ClefSignLineAndOctaveChangeGiveTheKind) {
    struct SCase {
        const char* sign;
        const char* line;   // empty: no "line" element
        const char* octave; // empty: no "clef-octave-change" element
        int32_t kind;       // 0: no clef
    };
    const SCase cases[] = {
        {"G", "2", "", CClefChunk::KindTreble},
        {"G", "1", "", 0},
        {"F", "4", "", CClefChunk::KindBass},
        {"F", "3", "", 0},
        {"C", "2", "", CClefChunk::KindMezzoSoprano},
        {"C", "3", "", CClefChunk::KindAlto},
        {"C", "4", "", CClefChunk::KindTenor},
        {"C", "5", "", 0},
        {"TAB", "5", "", CClefChunk::KindTablature},
        {"TAB", "", "", CClefChunk::KindTablature},
        {"percussion", "", "", CClefChunk::KindPercussion},
        {"none", "", "", 0},
        {"G", "2", "-1", CClefChunk::KindTrebleOctaveDown},
        {"G", "2", "1", CClefChunk::KindTrebleOctaveUp},
        {"F", "4", "-1", CClefChunk::KindBassOctaveDown},
        {"F", "4", "1", CClefChunk::KindBassOctaveUp},
        {"G", "2", "2", CClefChunk::KindTreble},
        {"C", "3", "-1", CClefChunk::KindAlto},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.sign) + " line " + c.line + " octave " + c.octave);
        std::string clef = std::string("<clef><sign>") + c.sign + "</sign>";
        if (*c.line)
            clef += std::string("<line>") + c.line + "</line>";
        if (*c.octave)
            clef += std::string("<clef-octave-change>") + c.octave + "</clef-octave-change>";
        ASSERT_TRUE(
            Import(OnePart({"<attributes><divisions>2</divisions>" + clef + "</clef></attributes>"})));
        const std::vector<CClefChunk*> clefs = Chunks<CClefChunk>(0, 0);
        if (c.kind == 0) {
            EXPECT_TRUE(clefs.empty());
            continue;
        }
        ASSERT_EQ(clefs.size(), 1u);
        EXPECT_EQ(clefs[0]->GetKind(), c.kind);
        EXPECT_EQ(clefs[0]->GetPosition(), 0);
    }
}

TEST_F(MusicXmlImportAttributesTest, ClefGoesToItsNumberedStaffAndOnePlaceHoldsOneClef) {
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>2</divisions><staves>2</staves>"
                                "<clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                "<clef number=\"2\"><sign>F</sign><line>4</line></clef>"
                                "<clef number=\"2\"><sign>C</sign><line>3</line></clef></attributes>"})));
    const std::vector<CClefChunk*> upper = Chunks<CClefChunk>(0, 0);
    const std::vector<CClefChunk*> lower = Chunks<CClefChunk>(0, 1);
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(upper[0]->GetKind(), CClefChunk::KindTreble);
    EXPECT_EQ(lower[0]->GetKind(), CClefChunk::KindAlto);
}

TEST_F(MusicXmlImportAttributesTest, StaffDetailsHideThePartsMeasuresAndSetTheLineCount) {
    ASSERT_TRUE(Import(OnePart({Opening(2),
                                "<attributes><staff-details print-object=\"no\"><staff-lines>1</staff-lines>"
                                "</staff-details></attributes>",
                                "<attributes><staff-details print-object=\"yes\"/></attributes>"})));
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(Measure(0, row)->IsVisible());
        EXPECT_FALSE(Measure(1, row)->IsVisible());
        EXPECT_TRUE(Measure(2, row)->IsVisible());
        EXPECT_EQ(Measure(0, row)->GetParam(CMeasure::ParamLineCount), 5);
        EXPECT_EQ(Measure(1, row)->GetParam(CMeasure::ParamLineCount), 1);
    }
}

// The transposition reaches every voice of the first staff, and stays when the part's score instrument
// replaces the voices' instruments after the part is read.
TEST_F(MusicXmlImportAttributesTest, TransposeSetsTheFirstStaffsVoices) {
    struct SCase {
        const char* transpose;
        int32_t semitones;
    };
    const SCase cases[] = {
        {"<chromatic>-2</chromatic>", -2},
        {"<diatonic>-1</diatonic><chromatic>-2</chromatic><octave-change>-1</octave-change>", -14},
        {"<chromatic>3</chromatic><chromatic>5</chromatic>", 3},
        {"<chromatic></chromatic>", 0},
        {"<chromatic>-2.5</chromatic>", 0},
        {"<chromatic>100</chromatic>", 0},
    };
    const std::string instrument =
        "<score-instrument id=\"I1\"><instrument-name>Clarinet</instrument-name></score-instrument>";
    for (const SCase& c : cases) {
        for (const bool withInstrument : {false, true}) {
            SCOPED_TRACE(std::string(c.transpose) + (withInstrument ? " with a score instrument" : ""));
            ASSERT_TRUE(Import(musicxml_import_test::PartwiseScore(
                {musicxml_import_test::ScorePart("P1", "Clarinet", withInstrument ? instrument : "")},
                {PartOf("P1", {"<attributes><divisions>2</divisions><staves>2</staves><transpose>" +
                               std::string(c.transpose) + "</transpose></attributes>"})})));
            for (int voice = 0; voice < 4; ++voice) {
                const CMidiInstrument* sound = Staff(0)->GetVoiceInstrumentSlot(voice);
                ASSERT_NE(sound, nullptr);
                EXPECT_EQ(sound->GetTransposition(), c.semitones) << "voice " << voice;
            }
        }
    }
}

// ---- Directions

TEST_F(MusicXmlImportAttributesTest, WedgesMakeHairpinsFromStartToStop) {
    ASSERT_TRUE(Import(OnePart({
        Opening(2) +
            "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>"
            "<direction><direction-type><wedge type=\"diminuendo\" number=\"2\"/></direction-type>"
            "<voice>2</voice><staff>2</staff></direction>"
            // A stop of a number that is not open makes nothing.
            "<direction><direction-type><wedge type=\"stop\" number=\"3\"/></direction-type></direction>",
        "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>"
        "<direction><direction-type><wedge type=\"stop\" number=\"2\"/></direction-type><voice>2</voice>"
        "<staff>2</staff></direction>"
        // Closed already: a second stop makes nothing.
        "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>",
    })));
    const std::vector<CHairpinChunkData*> upper = HairpinsOf(Staff(0));
    const std::vector<CHairpinChunkData*> lower = HairpinsOf(Staff(1));
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(upper[0]->GetType(), 1);
    EXPECT_EQ(lower[0]->GetType(), 2);
    EXPECT_EQ(lower[0]->GetVoice(), 1);
    ASSERT_NE(upper[0]->GetStart(), nullptr);
    ASSERT_NE(upper[0]->GetEnd(), nullptr);
    EXPECT_EQ(upper[0]->GetStart()->GetMeasure(), Measure(0, 0));
    EXPECT_EQ(upper[0]->GetEnd()->GetMeasure(), Measure(1, 0));
}

// A hairpin stays on the staff where it started, and a wedge left open by one part is not closed by the next.
TEST_F(MusicXmlImportAttributesTest, WedgeStopEndsOnTheStartsStaffOfTheSamePart) {
    const std::string crescendo =
        "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>";
    ASSERT_TRUE(Import(TwoParts(
        {Opening(2) + crescendo,
         "<direction><direction-type><wedge type=\"stop\"/></direction-type><staff>2</staff></direction>",
         crescendo},
        {Opening() + "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>"})));
    ASSERT_EQ(StaffCount(), 3);
    const std::vector<CHairpinChunkData*> upper = HairpinsOf(Staff(0));
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0]->GetEnd()->GetMeasure(), Measure(1, 0));
    EXPECT_TRUE(HairpinsOf(Staff(1)).empty());
    EXPECT_TRUE(HairpinsOf(Staff(2)).empty());
}

TEST_F(MusicXmlImportAttributesTest, DynamicsKinds) {
    struct SCase {
        const char* element;
        int32_t kind; // 0: no symbol
    };
    const SCase cases[] = {
        {"p", 5},   {"pp", 4},  {"ppp", 3}, {"pppp", 13},          {"pppppp", 13}, {"mp", 6},
        {"mf", 7},  {"f", 8},   {"ff", 9},  {"fff", 10},           {"ffff", 14},   {"ffffff", 14},
        {"fp", 15}, {"sfz", 0}, {"sf", 0},  {"other-dynamics", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.element);
        ASSERT_TRUE(Import(OnePart({Opening() + "<direction><direction-type><dynamics><" + c.element +
                                    "/></dynamics></direction-type></direction>"})));
        const std::vector<CDynaSymbolChunk*> marks = Chunks<CDynaSymbolChunk>(0, 0);
        if (c.kind == 0) {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0]->GetKind(), c.kind);
    }
}

TEST_F(MusicXmlImportAttributesTest, PedalStartAndStop) {
    ASSERT_TRUE(
        Import(OnePart({Opening() + "<direction><direction-type><pedal type=\"start\"/></direction-type>"
                                    "</direction><direction><direction-type><pedal type=\"stop\"/>"
                                    "</direction-type></direction>"})));
    const std::vector<CPedalChunk*> pedals = Chunks<CPedalChunk>(0, 0);
    ASSERT_EQ(pedals.size(), 2u);
    std::vector<int32_t> kinds = {pedals[0]->GetKind(), pedals[1]->GetKind()};
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1}));
}

TEST_F(MusicXmlImportAttributesTest, DirectionPastTheStaffCapIsDropped) {
    ASSERT_TRUE(
        Import(OnePart({Opening() + "<direction><direction-type><dynamics><f/></dynamics>"
                                    "</direction-type><staff>100000</staff><voice>-3</voice></direction>"})));
    EXPECT_LE(StaffCount(), 100);
    for (int row = 0; row < StaffCount(); ++row)
        EXPECT_TRUE(Chunks<CDynaSymbolChunk>(0, row).empty());
}

// ---- Barlines and print

TEST_F(MusicXmlImportAttributesTest, BarStylesAndRepeats) {
    struct SCase {
        const char* barline;
        bool left; // the column's start barline, else its end barline
        int32_t type;
        int32_t repeatCount;
    };
    const SCase cases[] = {
        {"<bar-style>light-heavy</bar-style><repeat direction=\"backward\"/>", false, 5, 2},
        {"<bar-style>light-heavy</bar-style>", false, 3, 2},
        {"<bar-style>light-light</bar-style>", false, 2, 2},
        {"<bar-style>heavy-heavy</bar-style>", false, 2, 2},
        {"<bar-style>dotted</bar-style>", false, 1, 2},
        {"<bar-style>heavy-light</bar-style><repeat direction=\"forward\" times=\"3\"/>", true, 4, 3},
        // A repeat of no times is none.
        {"<bar-style>heavy-light</bar-style><repeat direction=\"forward\" times=\"0\"/>", true, 1, 2},
        // A repeat without a bar style still repeats.
        {"<repeat direction=\"backward\"/>", false, 5, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.barline);
        const std::string location = c.left ? "left" : "right";
        ASSERT_TRUE(Import(
            OnePart({Opening() + "<barline location=\"" + location + "\">" + c.barline + "</barline>"})));
        const CBarlineChunk* barline = c.left ? Column(0)->GetLeftBarline() : Column(0)->GetRightBarline();
        ASSERT_NE(barline, nullptr);
        EXPECT_EQ(barline->GetType(), c.type);
        EXPECT_EQ(barline->GetParam(CBarlineChunk::ParamRepeatCount), c.repeatCount);
    }
}

// The end barline of a measure is the start barline of the next: a backward repeat then a forward one make
// one barline that ends and starts a repeat. A location other than left or right is ignored.
TEST_F(MusicXmlImportAttributesTest, RepeatsOnBothSidesOfABarlineCombine) {
    ASSERT_TRUE(Import(OnePart({
        Opening() + "<barline><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>",
        "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat "
        "direction=\"forward\"/></barline>"
        "<barline location=\"middle\"><bar-style>light-light</bar-style></barline>",
    })));
    ASSERT_EQ(Column(0)->GetRightBarline(), Column(1)->GetLeftBarline());
    EXPECT_EQ(Column(1)->GetLeftBarline()->GetType(), CBarlineChunk::TypeRepeatBoth);
    EXPECT_EQ(Column(1)->GetRightBarline()->GetType(), CBarlineChunk::TypeSingle);
}

TEST_F(MusicXmlImportAttributesTest, PrintSetsThePageLayoutOfTheStartBarline) {
    struct SCase {
        const char* attributes;
        int32_t layout;
    };
    const SCase cases[] = {
        {"new-page=\"yes\"", 1},
        {"", 0},
        {"new-system=\"yes\"", 0},
        {"new-system=\"no\"", 2},
        {"new-page=\"no\" new-system=\"no\"", 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A page break asked for first shows that the second print element sets the value, whatever it was.
        ASSERT_TRUE(Import(
            OnePart({Opening(), std::string("<print new-page=\"yes\"/><print ") + c.attributes + "/>"})));
        EXPECT_EQ(Column(1)->GetLeftBarline()->GetParam(CBarlineChunk::ParamLayoutMark), c.layout);
    }
}

// ---- Among notes

namespace {

// The position fractions of the events.
std::vector<int32_t> EventPositions(const std::vector<CVerticalEventChunk*>& events) {
    std::vector<int32_t> positions;
    for (const CVerticalEventChunk* event : events)
        positions.push_back(event->GetPosition());
    return positions;
}

std::string Quarter(const std::string& step) {
    return musicxml_import_test::Note(step, 4, 2);
}

} // namespace

// A hairpin runs from the note its wedge starts at to the note its stop stands at; a clef change and a
// dynamics mark come just before the note they stand before.
TEST_F(MusicXmlImportAttributesTest, DirectionsAndClefsSitAtTheirNotes) {
    ASSERT_TRUE(Import(OnePart(
        {Opening() + "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>" +
         Quarter("C") + Quarter("D") +
         "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>"
         "<direction><direction-type><dynamics><mf/></dynamics></direction-type></direction>" +
         Quarter("E") + "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>" +
         Quarter("F")})));
    // The columns are spaced again once the score is read, so the places are compared with the notes'.
    const std::vector<int32_t> events = EventPositions(Chunks<CVerticalEventChunk>(0, 0));
    ASSERT_EQ(events.size(), 4u);
    const std::vector<CHairpinChunkData*> hairpins = HairpinsOf(Staff(0));
    ASSERT_EQ(hairpins.size(), 1u);
    const std::vector<CClefChunk*> clefs = Chunks<CClefChunk>(0, 0);
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(clefs[0]->GetKind(), CClefChunk::KindBass);
    const std::vector<CDynaSymbolChunk*> marks = Chunks<CDynaSymbolChunk>(0, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_LT(hairpins[0]->GetStart()->GetPosition(), events[0]);
    EXPECT_GT(hairpins[0]->GetEnd()->GetPosition(), events[3]);
    EXPECT_GT(clefs[0]->GetPosition(), events[1]);
    EXPECT_LT(clefs[0]->GetPosition(), events[2]);
    EXPECT_GT(marks[0]->GetPosition(), events[1]);
    EXPECT_LT(marks[0]->GetPosition(), events[2]);
}

// Divisions of 2^31 and a beat type of 0 neither overflow nor divide by zero: the notes still come in order
// inside the measure.
TEST_F(MusicXmlImportAttributesTest, ExtremeDivisionsAndBeatTypeStillPlaceNotesInOrder) {
    const std::string half = "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4294967294"
                             "</duration><type>half</type></note>";
    ASSERT_TRUE(
        Import(OnePart({"<attributes><divisions>2147483648</divisions><time><beats>4</beats>"
                        "<beat-type>4</beat-type></time></attributes>" +
                            half + half,
                        "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>0</beat-type>"
                        "</time></attributes>" +
                            Quarter("C") + Quarter("D")})));
    for (int column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        const std::vector<int32_t> events = EventPositions(Chunks<CVerticalEventChunk>(column, 0));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_LT(events[0], events[1]);
        EXPECT_GE(events[0], 0);
        EXPECT_LE(events[1], 32767);
    }
}
