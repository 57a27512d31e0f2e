// Measures: timing with backup and forward, multi-measure rests, print, attributes, barlines, repeats,
// endings and jumps.

#include <algorithm>

#include "midi/model/MidiInstrument.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/model/JumpChunk.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

// In the strings from Notes, v is the voice, s the staff and d the duration in divisions; backup
// and forward move the time position without a note. At 10 divisions per quarter a 4/4 measure
// lasts 40 and a 3/4 measure 30.
class MusicXmlMeasureTest : public CMusicXmlFixture {};

TEST_F(MusicXmlMeasureTest, TwoVoicesOnTwoStavesBackUpBetweenVoicesAndStaves) {
    BuildTwoVoicesOnTwoStaves();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // Followed through the measure: C5 runs 0 to 10, back to 0, A4 0 to 20, back to 10, D5 10 to
    // 20, E5 20 to 40, back to 20, B4 20 to 40, back to 0, C3 0 to 40. The first voice of the
    // second staff is written as voice 5, so that voice numbers do not repeat across the staves.
    EXPECT_EQ(
        Notes(*root, 0),
        (std::vector<std::string>{"C5 v1 s1 d10", "backup 10", "A4 v2 s1 d20", "backup 10", "D5 v1 s1 d10",
                                  "E5 v1 s1 d20", "backup 20", "B4 v2 s1 d20", "backup 40", "C3 v5 s2 d40"}));
    // A reader written from the standard's timing rules sees every note where the model has it.
    ExpectSecondReaderAgrees();
}

TEST_F(MusicXmlMeasureTest, MeasuresAreFilledToTheirDuration) {
    BuildFilledMeasures();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"rest v1 d40"}));
    // The measure is in 3/4 and lasts 30. C5 covers 20 of it, and the forward of 10 takes the
    // position to the end, without which the next measure would start too early for a reader that
    // adds up durations.
    EXPECT_EQ(Notes(*root, 1), (std::vector<std::string>{"C5 v1 d20", "forward 10"}));
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("attributes", 0)),
              "attributes(time(beats(3),beat-type(4)))");
}

// A measure's lone whole rest is its whole-measure rest: one whole rest over the measure's duration (3/4
// here), written after the staff above has been backed up over.
TEST_F(MusicXmlMeasureTest, LoneWholeRestFillsItsMeasure) {
    BuildLoneWholeRest();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The rest lasts 30, the length of the 3/4 measure, and not the 40 of a whole note. The upper
    // staff stops at 20 and gets no forward; the backup is therefore 20, just what was written.
    EXPECT_EQ(Notes(*root, 0), (std::vector<std::string>{"C5 v1 s1 d20", "backup 20", "rest v5 s2 d30"}));
}

TEST_F(MusicXmlMeasureTest, MultiMeasureRestBecomesConsecutiveMeasures) {
    BuildMultiMeasureRest();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const auto measures = root->Child("part")->All("measure");
    ASSERT_EQ(measures.size(), 8u);
    // One column of the score becomes measures 5 to 8. What belongs to the column's start, its
    // width and print, stands on the first of them, and its closing barline on the last.
    for (int k = 0; k < 4; ++k) {
        const Node& measure = *measures[size_t(4 + k)];
        EXPECT_EQ(measure.Attr("number"), std::to_string(5 + k));
        EXPECT_EQ(!measure.Attr("width").empty(), k == 0);
        EXPECT_EQ(measure.Child("print") != nullptr, k == 0);
        EXPECT_EQ(measure.Child("barline") != nullptr, k == 3);
    }
    EXPECT_EQ(Compact(*measures[4]->Child("attributes")),
              "attributes(measure-style[number=1](multiple-rest(4)))");
    EXPECT_EQ(Compact(*measures[7]->Child("barline")), "barline[location=right](bar-style(light-heavy))");
}

// Recognition may leave more in a rest's column than the rest: a note misread on its bar, a clef change
// before its closing barline. Every bar of the rest rests, and the clef change is written once, where it
// stands: after the last bar's rest.
TEST_F(MusicXmlMeasureTest, MultiMeasureRestBarsRestAndKeepTheColumnsClefChangeOnce) {
    BuildMultiMeasureRest();
    // The misread quarter is in the column of the rest, index 4. It must not reach any of the four
    // measures, each of which is checked to hold one rest of 40 alone.
    AddChord(AddEvent(Measure(4, 0), 1000), 0, CDurationChunk::kQuarter, {treble::kC5});
    AddClef(*Measure(4, 0), ++document.counter, 30000, CClefChunk::KindBass);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const auto measures = root->Child("part")->All("measure");
    ASSERT_EQ(measures.size(), 8u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Notes(*root, 4 + k), (std::vector<std::string>{"rest v1 d40"}));
        const std::vector<std::string> names = Names(*measures[size_t(4 + k)]);
        // The first bar's attributes hold the multiple-rest mark and the last bar's the clef
        // change; the two bars between have none.
        EXPECT_EQ(std::count(names.begin(), names.end(), "attributes"), k == 0 || k == 3 ? 1 : 0);
    }
    EXPECT_EQ(Names(*measures[7]), (std::vector<std::string>{"note", "attributes", "barline"}));
    EXPECT_EQ(Compact(*measures[7]->Child("attributes")), "attributes(clef(sign(F),line(4)))");
}

TEST_F(MusicXmlMeasureTest, EveryMeasureHasPrintAndAttributes) {
    BuildPart(1, 2);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* second = MeasureNode(*root, 1);
    // The attributes element is written even when nothing changes, and an empty measure is a
    // forward over its full duration, so the time still adds up.
    EXPECT_EQ(Names(*second), (std::vector<std::string>{"print", "attributes", "forward"}));
    EXPECT_EQ(Compact(*second->Child("print")), "print[new-system=no]");
    EXPECT_EQ(Compact(*second->Child("attributes")), "attributes");
    // The first measure: initial attributes, then the (empty) changes.
    EXPECT_EQ(Names(*MeasureNode(*root, 0)),
              (std::vector<std::string>{"print", "attributes", "attributes", "forward"}));
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")),
              "attributes(divisions(10),key(fifths(0)),time(beats(4),beat-type(4)),clef(sign(G),line(2)),"
              "staff-details[number=1,print-object=yes](staff-size(112)))");
}

TEST_F(MusicXmlMeasureTest, RepeatBarlinesWriteBothSides) {
    BuildRepeatBarlines();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The backward repeat closes the third measure and must be its last child, after the notes.
    // The forward repeat belongs to the left side of the fourth measure, so one place in the score
    // gives two barline elements in two measures.
    const Node* third = MeasureNode(*root, 2);
    EXPECT_EQ(Compact(*third->Child("barline")),
              "barline[location=right](bar-style(light-heavy),repeat[direction=backward])");
    EXPECT_EQ(third->children.back()->name, "barline");
    const Node* fourth = MeasureNode(*root, 3);
    EXPECT_EQ(Compact(*fourth->Child("barline")),
              "barline[location=left](bar-style(heavy-light),repeat[direction=forward])");
}

TEST_F(MusicXmlMeasureTest, EndingsStartAndStopWithTheirNumbers) {
    // A second closing barline with the first one between: no stop ending.
    BuildEndings();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // One ending can serve several passes: its numbers are written together, as "1, 2", in both
    // the start and the stop.
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("barline", 0)),
              "barline[location=left](ending[number=1, 2,type=start])");
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("barline", 1)),
              "barline[location=right](ending[number=1, 2,type=stop])");
    EXPECT_EQ(Compact(*MeasureNode(*root, 2)->Child("barline")), "barline[location=right]");
}

TEST_F(MusicXmlMeasureTest, JumpsStandBesideTheirBarline) {
    BuildJumps();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* first = MeasureNode(*root, 0);
    const size_t count = first->children.size();
    // The indexes below count back from the end; with fewer than three children the unsigned
    // subtraction would wrap to a huge index.
    ASSERT_GE(count, 3u);
    EXPECT_EQ(Compact(*first->children[count - 3]),
              "direction[placement=above](direction-type(words(D.S. al Coda)))");
    EXPECT_EQ(Compact(*first->children[count - 2]),
              "direction[placement=above](direction-type(words(Fine)))");
    EXPECT_EQ(Compact(*first->children[count - 1]), "barline[location=right](bar-style(light-heavy))");
    const Node* second = MeasureNode(*root, 1);
    // The segno belongs to the start of its measure, so it comes before the forward that fills the
    // time, whereas the texts of the first measure come last, just before the closing barline.
    EXPECT_EQ(Names(*second), (std::vector<std::string>{"print", "attributes", "direction", "forward"}));
    EXPECT_EQ(Compact(*second->Child("direction")), "direction[placement=above](direction-type(segno))");
}

TEST_F(MusicXmlMeasureTest, KeyChangesCancelThePreviousKey) {
    BuildKeyChanges();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")->Child("key")), "key(fifths(3))");
    // From three sharps to one flat the old key goes entirely, so cancel is 3. The third measure
    // keeps the key and its attributes stay empty.
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("attributes")), "attributes(key(cancel(3),fifths(-1)))");
    EXPECT_EQ(Compact(*MeasureNode(*root, 2)->Child("attributes")), "attributes");

    // From two flats to one, only the difference is cancelled: -2 less -1 is -1. The sign of
    // cancel tells flats from sharps in the same way as fifths.
    Measure(0, 0)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kFlats, false);
    root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("attributes")), "attributes(key(cancel(-1),fifths(-1)))");
}

TEST_F(MusicXmlMeasureTest, DifferentKeysAreNumberedWithinTheScorePart) {
    BuildPart(3, 1);
    // Joins row 2 to row 1, so that P1 is row 0 alone and P2 holds the two staves with different
    // keys. Their numbers are 1 and 2, counted within P2 and not from the top of the score.
    document.Grid()->GetStaff(2)->SetGroupFlags(0x100);
    Measure(0, 1)->SetKeySignature(nullptr, 1, CKeySignatureChunk::kSharps, false);
    Measure(0, 2)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* attributes = MeasureNode(*root, 0, "P2")->Child("attributes");
    EXPECT_EQ(Compact(*attributes->Child("key", 0)), "key[number=1](fifths(1))");
    EXPECT_EQ(Compact(*attributes->Child("key", 1)), "key[number=2](fifths(2))");
}

TEST_F(MusicXmlMeasureTest, CutTimeAndClefChanges) {
    BuildCutTimeAndClefChange();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* first = MeasureNode(*root, 0);
    EXPECT_EQ(Compact(*first->Child("attributes")->Child("time")), "time[symbol=cut](beats(2),beat-type(2))");
    // Two elements are right here: the opening attributes and the empty ones for changes. A third
    // would mean that the clef was written twice.
    EXPECT_EQ(first->All("attributes").size(), 2u) << "the opening clef is not written again";
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("attributes", 1)), "attributes(clef(sign(F),line(4)))");
}

// A hidden time signature (the meter of a page that prints none) still sets the measures' duration; readers
// are told not to print it.
TEST_F(MusicXmlMeasureTest, HiddenTimeSignatureIsNotPrinted) {
    BuildPart(1, 3);
    // The third column has a signature of its own while the second has none and takes over the
    // 3/4, which shows in its forward: three quarters of 10 are 30.
    CSystem* first = document.Grid()->GetSystem(0);
    first->SetTimeSignature(nullptr, 3, 4)->SetHidden(true);
    document.Grid()->GetSystem(2)->SetTimeSignature(nullptr, 6, 8)->SetHidden(true);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")->Child("time")),
              "time[print-object=no](beats(3),beat-type(4))");
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("forward")), "forward(duration(30))");
    EXPECT_EQ(Compact(*MeasureNode(*root, 2)->Child("attributes")),
              "attributes(time[print-object=no](beats(6),beat-type(8)))");
    // The same signature made visible loses the print-object attribute and nothing else, so hiding
    // does not touch the meter.
    first->GetTimeSignature()->SetHidden(false);
    root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")->Child("time")),
              "time(beats(3),beat-type(4))");
}

TEST_F(MusicXmlMeasureTest, TranspositionOfVoiceZero) {
    struct Case {
        int32_t semitones;
        std::string written;
    };
    // Whole octaves are split off first: -14 is one octave down, leaving -2, which is written as
    // in the first case with octave-change -1. Diatonic counts the steps of the interval: a major
    // second is 1, a fifth of 7 semitones is 4.
    const Case cases[] = {
        {-2, "transpose(diatonic(-1),chromatic(-2),octave-change(0))"},
        {-14, "transpose(diatonic(-1),chromatic(-2),octave-change(-1))"},
        {7, "transpose(diatonic(4),chromatic(7),octave-change(0))"},
    };
    CPart* part = BuildPart(2, 1);
    // The two staves form one score part. Both get the same transposition in each case, so a
    // single transpose without a staff number must be written.
    part->GetSystemManager()->GetStaff(1)->SetGroupFlags(0x100);
    for (int row = 0; row < 2; ++row)
        AddChord(AddEvent(Measure(0, row), 1000), 0, CDurationChunk::kWhole, {treble::kC5});
    for (const Case& c : cases) {
        for (int row = 0; row < 2; ++row) {
            CStaff* staff = part->GetSystemManager()->GetStaff(row);
            // An instrument is created only in the first case; the later ones find it in the slot
            // and just change its transposition.
            CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(0);
            if (!instrument)
                instrument = staff->CreateVoiceInstrument(&document, 0);
            instrument->SetTransposition(c.semitones);
        }
        auto root = Export();
        ASSERT_NE(root, nullptr) << message;
        const Node* attributes = MeasureNode(*root, 0)->Child("attributes");
        ASSERT_EQ(attributes->All("transpose").size(), 1u);
        EXPECT_EQ(Compact(*attributes->Child("transpose")), c.written);
    }
}

TEST_F(MusicXmlMeasureTest, StaffDetailsOfTablatureAndHiddenMeasures) {
    BuildTablatureStaff();
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")->Child("staff-details")),
              "staff-details[number=1,print-object=yes](staff-lines(6),"
              "staff-tuning[line=1](tuning-step(E),tuning-octave(3)),staff-tuning[line=2](tuning-step(A),"
              "tuning-octave(3)),"
              "staff-tuning[line=3](tuning-step(D),tuning-octave(4)),staff-tuning[line=4](tuning-step(G),"
              "tuning-octave(4)),"
              "staff-tuning[line=5](tuning-step(B),tuning-octave(4)),staff-tuning[line=6](tuning-step(E),"
              "tuning-octave(5)),"
              "staff-size(112))");

    // The second staff needs an empty score. The first one moves into fresh, which keeps it until
    // the test ends, and the new one is tied to the fixture's document before anything is built in
    // it.
    CGridTestDocument fresh;
    std::swap(document.score, fresh.score);
    document.score->SetDocument(&document);
    BuildHiddenTablatureStaff();
    root = Export();
    ASSERT_NE(root, nullptr) << message;
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("attributes")->Child("staff-details")),
              "staff-details[number=1,print-object=no](staff-lines(4),"
              "staff-tuning[line=1](tuning-step(E),tuning-octave(2)),staff-tuning[line=2](tuning-step(A),"
              "tuning-octave(2)),"
              "staff-tuning[line=3](tuning-step(D),tuning-octave(3)),staff-tuning[line=4](tuning-step(G),"
              "tuning-octave(3)))");
}

TEST_F(MusicXmlMeasureTest, MeasureRepeatStartsAndStops) {
    BuildPart(1, 2);
    Measure(1, 0)->SetRepeatLast(true);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const Node* second = MeasureNode(*root, 1);
    // The start stands in the measure's first attributes and the stop in the last child, so the
    // pair encloses the whole measure.
    EXPECT_EQ(Compact(*second->Child("attributes", 0)),
              "attributes(measure-style[number=1](measure-repeat[type=start]))");
    EXPECT_EQ(Compact(*second->children.back()),
              "attributes(measure-style[number=1](measure-repeat[type=stop]))");
}

// Printed lines of a grand staff, laid out with known geometry: every column is wider than half a Letter
// line, so each takes a line of its own, and column 3 starts a new page. Line margin 1080, top offset 540,
// left indent 2700; every staff keeps 2160 above and 1620 below; the first page reserves the title's 4572.
TEST_F(MusicXmlMeasureTest, PrintedLinesGiveSystemAndPageBreaksWithTheirLayout) {
    CPart* part = BuildPart(2, 4);
    document.Grid()->GetStaff(1)->SetGroupFlags(0x100);
    part->SetParamDirect(CPart::ParamShowTitle, 1);
    // The geometry must be in place before Paginate, which divides the columns into lines and
    // pages from these values. A left indent of 2700 gives the left system margin of 50 (2700 /
    // 54).
    for (int c = 0; c < 4; ++c) {
        CSystem* system = document.Grid()->GetSystem(c);
        system->SetWidthValue(40000);
        system->SetPropertyValue(CSystem::PropertySpacing, 1080);
        system->SetPropertyValue(CSystem::PropertyTopOffset, 540);
        system->SetPropertyValue(CSystem::PropertyLeftIndent, 2700);
        for (int s = 0; s < 2; ++s) {
            system->GetMeasure(s)->SetVisibleDirect(true);
            system->GetMeasure(s)->SetParamDirect(CMeasure::ParamDistanceAbove, 2160);
            system->GetMeasure(s)->SetParamDirect(CMeasure::ParamDistanceBelow, 1620);
        }
    }
    // The upper staff is hidden on the second line, which then shows the lower staff alone.
    Measure(1, 0)->SetVisibleDirect(false);
    // The mark goes on column 3 for the page break; the page and line counts asserted after
    // Paginate confirm that three lines stay on the first page, so the expected texts rest on the
    // intended layout.
    Barline(3, true)->SetParam(CBarlineChunk::ParamLayoutMark, 1);
    part->Paginate(false);
    ASSERT_EQ(part->GetPageCount(), 2);
    ASSERT_EQ(part->GetPage(0)->GetLineCount(), 3);

    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    const std::string pageLayout = "page-layout(page-height(1862.67),page-width(1439.33),page-margins("
                                   "left-margin(84.67),right-margin(84.67),top-margin(84.67),"
                                   "bottom-margin(42.33)))";
    const std::string margins = "system-margins(left-margin(50),right-margin(0))";
    // (2160 + 1080 + 540 + 4572) / 54 from the top margin on the first page, without the title on the next;
    // (1620 + 1080 + 540 + 1080 + 2160) / 54 from the line above; (1620 + 2160) / 54 between the staves.
    EXPECT_EQ(Compact(*MeasureNode(*root, 0)->Child("print")),
              "print(" + pageLayout + ",system-layout(" + margins +
                  ",top-system-distance(154)),staff-layout[number=2](staff-distance(70)))");
    // With the upper staff hidden, the lower one is the first staff of this line, so no
    // staff-layout for staff 2 is written. The distance is 6480 / 54 = 120.
    EXPECT_EQ(Compact(*MeasureNode(*root, 1)->Child("print")),
              "print[new-system=yes](system-layout(" + margins + ",system-distance(120)))");
    EXPECT_EQ(Compact(*MeasureNode(*root, 2)->Child("print")),
              "print[new-system=yes](system-layout(" + margins +
                  ",system-distance(120)),staff-layout[number=2](staff-distance(70)))");
    // On a new page the distance counts from the top margin again: 3780 / 54 = 70. On the first
    // page the title's 4572 makes it 8352 / 54 = 154.67, written as 154 with the fraction dropped.
    EXPECT_EQ(Compact(*MeasureNode(*root, 3)->Child("print")),
              "print[new-system=yes,new-page=yes](" + pageLayout + ",system-layout(" + margins +
                  ",top-system-distance(70)),staff-layout[number=2](staff-distance(70)))");
}

TEST_F(MusicXmlMeasureTest, ColumnsWithinAPrintedLineStartNoSystem) {
    CPart* part = BuildPart(1, 3);
    for (int c = 0; c < 3; ++c) {
        // Three columns of 10000 fit on one line, unlike the 40000 of the test above. The line
        // count asserted below makes sure of it, since a second line would change the expected
        // print elements.
        document.Grid()->GetSystem(c)->SetWidthValue(10000);
        Measure(c, 0)->SetVisibleDirect(true);
    }
    part->Paginate(false);
    ASSERT_EQ(part->GetPage(0)->GetLineCount(), 1);
    auto root = Export();
    ASSERT_NE(root, nullptr) << message;
    // The first measure opens its line without being a break, so its print has no new-system
    // attribute, neither yes nor no.
    EXPECT_EQ(MeasureNode(*root, 0)->Child("print")->Attr("new-system"), "");
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(Compact(*MeasureNode(*root, i)->Child("print")), "print[new-system=no]");
}

} // namespace
