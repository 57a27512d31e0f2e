/*
 * Builds a two-part score in code, a piano grand staff and a voice line, for tests that need known
 * musical content at known positions. The constructor registers settings, runs a local builder
 * once and then lays the score out. The builder sets up the instrument table first, fills the
 * parts column by column and stores pointers to the notable objects in the shared handles struct,
 * from which its own helpers read the parts back. Chords are added before the beams, ties and
 * tuplet that refer to them. Creation checks are non-fatal gtest expectations, so a failed step is
 * reported in the test that constructs the score.
 */
#include "tests/exchange/niff/NiffFixtureScore.h"

#include <memory>
#include <string>
#include <vector>

#include "score/layout/PainterSettings.h"
#include "score/model/BreathChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TextData.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/score/structure/GridScoreBuilder.h"

namespace {

using D = CDurationChunk;

// Treble staff steps (0 is the bottom line, E4) and bass staff steps (0 is G2).
constexpr int32_t kE4 = 0, kG4 = 2, kA4 = 3, kB4 = 4, kC5 = 5, kD5 = 6, kE5 = 7, kF5 = 8, kG5 = 9;
constexpr int32_t kBassC3 = 3, kBassG3 = 7;
// A positioned symbol's position word: staff step s in 1/256 steps from kStep0.
constexpr int32_t kStep0 = 0x08800000;
// Counts up from the top line, which is step 8, so Above(4) is step 12: 0x08800000 + 12 * 256 =
// 0x08800C00.
constexpr int32_t Above(int32_t steps) {
    return kStep0 + (8 + steps) * 256;
}
// Counts down from the bottom line, step 0, so Below(4) is 0x08800000 - 4 * 256 = 0x087FFC00. The
// argument is a distance, not a signed step.
constexpr int32_t Below(int32_t steps) {
    return kStep0 - steps * 256;
}

// Event positions within a measure (0..0x8000): four beats, three beats, two halves.
constexpr int32_t kBeats4[4] = {1000, 9000, 17000, 25000};
// Each value lies a little past the start of its beat: the thirds of 0x8000 begin at 0, 10923 and
// 21845, and these are 2048, 12288 and 22528. Marks and line ends below are offset from these
// values to fall just before or after a chord.
constexpr int32_t kBeats3[3] = {0x0800, 0x3000, 0x5800};
constexpr int32_t kHalves[2] = {1000, 0x4800};
// The middle of the 0..0x8000 range, where a rest that fills its measure is placed whatever the
// meter.
constexpr int32_t kWholeMeasure = 0x4000;
// Marking bytes: negative above the chord, positive below it.
constexpr uint8_t kAbove = 0xFF;
constexpr uint8_t kBelow = 1;
constexpr uint8_t kSharp = 0x80;
// The kSharp bit plus 0x04. This value goes into a note's accidental flags, while kSharp alone
// goes into an articulation field.
constexpr uint8_t kParenthesisedSharp = 0x84;

// Holds references to the fixture and its handles, so it must not outlive them; the fixture's
// constructor uses it as a temporary. m_build works on the same document, so chords added through
// it and marks added here land in one score.
class CFixtureBuilder {
public:
    CFixtureBuilder(CNiffFixtureScore& document, CNiffFixtureHandles& handles)
        : m_document(document), m_handles(handles), m_build(document) {}

    // The instrument table comes first because the staves refer to its entries by index. The piano
    // is built before the voice, which makes it score part 0 and the voice part 1. Refresh runs
    // once, after both parts are complete.
    void Build() {
        SetUpInstruments();
        BuildPiano();
        BuildVoice();
        m_build.Refresh();
    }

private:
    // Increments before returning, so an id handed out here is never the counter's old value.
    // Chunks made with new in this class take their ids from it.
    int32_t NextId() { return ++m_document.counter; }
    // A column is one CSystem of the part's grid and a row is one staff. It reads m_handles.piano,
    // so it can be called only after BuildPiano has stored the part there.
    CMeasure* Piano(int column, int row) const {
        return m_handles.piano->GetSystemManager()->GetSystem(column)->GetMeasure(row);
    }
    CMeasure* Voice(int column) const {
        return m_handles.voice->GetSystemManager()->GetSystem(column)->GetMeasure(0);
    }
    // Picks one side of a column. An inner bar boundary can be described from either neighbour, so
    // the choice of column and side decides which barline object the handles point to.
    CBarlineChunk* Barline(CPart* part, int column, bool left) const {
        CSystem* system = part->GetSystemManager()->GetSystem(column);
        return left ? system->GetLeftBarline() : system->GetRightBarline();
    }
    // Makes a new event for each call and puts the chord in voice 0. Code that needs the event
    // itself, for graces or lyrics, calls AddEvent and AddChord separately instead.
    CStemChunk* Chord(CMeasure* measure, int32_t position, int code, std::vector<int32_t> steps,
                      int dots = 0) {
        return m_build.AddChord(m_build.AddEvent(measure, position), 0, code, std::move(steps), dots);
    }
    CRestChunk* Rest(CMeasure* measure, int32_t position, int code) {
        return m_build.AddRest(m_build.AddEvent(measure, position), 0, code);
    }
    // Sets height and position before the measure receives the mark, so it is already placed when
    // added. Being a template, it returns the concrete type, which lets the result go straight
    // into a typed handle.
    template <class T> T* AddMark(CMeasure* measure, T* mark, int32_t position, int32_t pitch) {
        mark->SetPitch(pitch);
        mark->SetMeasurePosition(position);
        EXPECT_TRUE(measure->AddChunk(mark));
        return mark;
    }
    // The stems are added in list order, left to right at the call sites. The chords must already
    // be in the measure whose staff the beam is created for.
    CBeamChunkData* Beam(CMeasure* measure, std::initializer_list<CDurationChunk*> chords) {
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, measure->GetStaff());
        EXPECT_NE(beam, nullptr);
        for (CDurationChunk* chord : chords)
            EXPECT_TRUE(beam->AddStem(chord));
        return beam;
    }
    // Changes one field of a copy and writes the whole set back, so the other fields survive. That
    // is why the mordent and its accidental can be set by two calls on the same chord.
    static void SetMarking(CStemChunk* chord, int field, uint8_t value) {
        CStemArticulations marks = chord->GetArticulations();
        marks.Set(field, value);
        chord->SetArticulations(marks);
    }
    // Every measure of the part visible with the spacing around its staves, every column kColumnWidth.
    static void SetUpGeometry(CPart* part, int32_t below) {
        CSystemManager* grid = part->GetSystemManager();
        for (int c = 0; c < grid->GetSystemCount(); ++c) {
            CSystem* system = grid->GetSystem(c);
            system->SetWidthValue(CNiffFixtureScore::kColumnWidth);
            for (int s = 0; s < system->GetMeasureCount(); ++s) {
                CMeasure* measure = system->GetMeasure(s);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, CNiffFixtureScore::kSpaceAbove);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, below);
            }
        }
    }
    // A denominator of 0 selects the symbol form: 4 over 0 is the C sign and 2 over 0 is cut time,
    // while 4 over 4 is written out in figures. Only the given column gets a signature; the caller
    // must propagate it to the later ones.
    CTimeSignatureChunk* Meter(CPart* part, int column, int32_t numerator, int32_t denominator) {
        CTimeSignatureChunk* time =
            InsertTimeSignature(nullptr, part->GetSystemManager()->GetSystem(column), NextId());
        EXPECT_NE(time, nullptr);
        if (time)
            time->SetMeter(numerator, denominator, 1);
        return time;
    }

    void SetUpInstruments() {
        // Filled locally and handed to the score at the end. The order of AddEntry matters: piano
        // becomes entry 0 and voice entry 1, and the staves use those numbers as literals.
        CInstrumentTable table{CInstrumentTable::SEmpty{}};
        const int piano = table.AddEntry();
        table.SetName(piano, "Piano");
        table.SetAbbreviation(piano, "Pno.");
        const int voice = table.AddEntry();
        table.SetName(voice, "Voice");
        table.SetAbbreviation(voice, "V.");
        table.SetProgram(voice, 52);
        m_document.score->SetInstrumentTable(table);
    }

    void BuildPiano() {
        // The handle is assigned before anything else because the Piano() and Barline() calls
        // below go through it.
        CPart* part = m_handles.piano = m_build.BuildPart(2, CNiffFixtureScore::kPianoColumns);
        part->SetName("Piano");
        CSystemManager* grid = part->GetSystemManager();
        // Both staves carry the membership flags for barline and brace, and the Start and End
        // flags mark the top and bottom of the group. Dropping either end would leave the group
        // without a limit.
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineStart |
                                         CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineEnd | CStaff::GroupBrace |
                                         CStaff::GroupBraceEnd);
        for (int s = 0; s < 2; ++s) {
            grid->GetStaff(s)->SetInstrumentIndex(0);
            // Only the top staff carries the text, so the name appears once for the braced pair.
            grid->GetStaff(s)->SetNameText(s == 0 ? "Piano" : "");
        }
        SetUpGeometry(part, CNiffFixtureScore::kSpaceBelow);
        Piano(0, 1)->GetStartClef()->SetKind(CClefChunk::KindBass);

        m_handles.commonTime = Meter(part, 0, 4, 0);
        m_handles.threeFour = Meter(part, 3, 3, 4);
        m_handles.cutTime = Meter(part, 5, 2, 0);
        // Needs all three meters in place. Columns without one of their own then take the nearest
        // earlier meter: 1 and 2 get C, 4 gets 3/4, 6 and 7 get cut time.
        grid->PropagateTimeSignatures();

        BuildPianoColumn0();
        BuildPianoColumn1();
        BuildPianoColumn2();
        BuildPianoColumns3And4();
        BuildPianoEndings();
    }

    // C: quarters with staccatos and an accent, the tie within the system, "p", "Allegro", the metronome
    // mark, a hairpin; the bass's whole rest and pedal mark.
    void BuildPianoColumn0() {
        // The last two steps are equal on purpose: the tie below joins the third and fourth
        // quarters, which must have the same pitch.
        const int32_t steps[4] = {kC5, kD5, kE5, kE5};
        for (int i = 0; i < 4; ++i)
            m_handles.firstQuarters[size_t(i)] = Chord(Piano(0, 0), kBeats4[i], D::kQuarter, {steps[i]});
        SetMarking(m_handles.firstQuarters[0], CStemArticulations::Staccato, kAbove);
        SetMarking(m_handles.firstQuarters[1], CStemArticulations::Staccato, kBelow);
        SetMarking(m_handles.firstQuarters[2], CStemArticulations::Accent, kAbove);
        m_handles.tieWithinSystem = CreateTie(nullptr, m_handles.firstQuarters[2]->GetNoteAt(0),
                                              m_handles.firstQuarters[3]->GetNoteAt(0));
        EXPECT_NE(m_handles.tieWithinSystem, nullptr);

        // Positions 500, 600 and 700 put the three marks before the first chord at 1000. The
        // metronome mark at Above(8) stands four steps higher than the tempo word at Above(4),
        // which keeps the two apart.
        m_handles.dynamicP = AddMark(Piano(0, 0), new CDynaSymbolChunk(NextId(), 5), 500, Below(4));
        m_handles.allegro = AddMark(Piano(0, 0), new CTempoSymbolChunk(NextId(), 5), 600, Above(4));
        auto* metronome = new CTempoMarkChunk(NextId());
        metronome->SetTempo(D::kQuarter, 0, CNiffFixtureScore::kMetronomeBpm, true);
        m_handles.metronome = AddMark(Piano(0, 0), metronome, 700, Above(8));
        m_handles.hairpin = CreateHairpin(nullptr, Piano(0, 0), 0x1000, Piano(0, 0), 0x7000, 1);
        EXPECT_NE(m_handles.hairpin, nullptr);

        m_handles.wholeRestCommonTime = Rest(Piano(0, 1), kWholeMeasure, D::kWhole);
        m_handles.pedal =
            AddMark(Piano(0, 1), new CPedalChunk(NextId(), CPedalChunk::kKindDown), 900, Below(6));
    }

    // The dotted chord, an unbeamed eighth, sixteenths unbeamed (stem up, stem down) and beamed, a quarter;
    // the repeat start with the segno; the bass's clef change inside the bar.
    void BuildPianoColumn1() {
        // The treble adds up to a full C bar: 3/8 for the dotted quarter, 1/8, four sixteenths
        // (note value 6) and 1/4. Changing one value means adjusting another, or the fill test
        // fails.
        CMeasure* treble = Piano(1, 0);
        m_handles.dottedChord = Chord(treble, 1000, D::kQuarter, {kG4, kB4}, 1);
        m_handles.dottedChord->SetFermata(-1);
        m_handles.unbeamedEighth = Chord(treble, 13000, D::kEighth, {kC5});
        m_handles.sixteenthUp = Chord(treble, 17000, 6, {kD5});
        m_handles.sixteenthDown = Chord(treble, 19000, 6, {kD5});
        // A negative length turns the stem down; sixteenthUp keeps the default length and so
        // points up.
        m_handles.sixteenthDown->SetStemLength(-CStemChunk::kDefaultStemLength);
        m_handles.beamedSixteenths[0] = Chord(treble, 21000, 6, {kE5});
        m_handles.beamedSixteenths[1] = Chord(treble, 23000, 6, {kF5});
        m_handles.sixteenthBeam =
            Beam(treble, {m_handles.beamedSixteenths[0], m_handles.beamedSixteenths[1]});
        Chord(treble, 25000, D::kQuarter, {kG5});

        m_handles.repeatStart = Barline(m_handles.piano, 1, true);
        m_handles.repeatStart->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
        m_handles.segno = new CJumpChunk(NextId(), CJumpChunk::KindSegno);
        // The jump is tied to the barline instead of being added to a measure, so it gets no
        // position or height of its own here.
        m_handles.segno->AttachToBarline(m_handles.repeatStart);

        CMeasure* bass = Piano(1, 1);
        Chord(bass, 1000, D::kHalf, {kBassC3});
        // Position 16000 falls between the two half notes at 1000 and 17000. The second one
        // therefore uses the treble step kC5, although it stands in the lower staff.
        m_handles.clefChange =
            AddClef(*bass, NextId(), CNiffFixtureScore::kClefChangePosition, CClefChunk::KindTreble);
        Chord(bass, 17000, D::kHalf, {kC5});
    }

    // Four beamed eighths, the triplet, the two graces before a quarter; the bass's clef back and its whole
    // chord.
    void BuildPianoColumn2() {
        CMeasure* treble = Piano(2, 0);
        const int32_t eighths[4] = {kC5, kD5, kE5, kF5};
        for (int i = 0; i < 4; ++i)
            m_handles.beamedEighths[size_t(i)] = Chord(treble, 1000 + 4000 * i, D::kEighth, {eighths[i]});
        m_handles.eighthBeam = Beam(treble, {m_handles.beamedEighths[0], m_handles.beamedEighths[1],
                                             m_handles.beamedEighths[2], m_handles.beamedEighths[3]});
        const int32_t triplet[3] = {kG4, kA4, kB4};
        for (int i = 0; i < 3; ++i)
            m_handles.tripletChords[size_t(i)] = Chord(treble, 17000 + 2500 * i, D::kEighth, {triplet[i]});
        // The tuplet is found by position range, so its chords must exist first. They stand at
        // 17000, 19500 and 22000, inside 16500..22500, while the last beamed eighth at 13000 stays
        // outside.
        m_handles.triplet = CreateTuplet(nullptr, treble, 16500, treble, 22500);
        EXPECT_NE(m_handles.triplet, nullptr);
        const int32_t graces[2] = {kE5, kD5};
        for (int i = 0; i < 2; ++i) {
            CVerticalEventChunk* event = m_build.AddEvent(treble, 23500 + 700 * i);
            // The flag belongs to the event, not the chord, so each grace has its own event, at
            // 23500 and 24200, both ahead of the main quarter at 25000.
            event->SetGrace(true);
            m_handles.graces[size_t(i)] = m_build.AddChord(event, 0, D::kEighth, {graces[i]});
        }
        m_handles.graceMain = Chord(treble, 25000, D::kQuarter, {kC5});

        CMeasure* bass = Piano(2, 1);
        // Position 0 places the clef before the chord at 1000, so the bass steps apply again from
        // there.
        m_handles.clefReturn = AddClef(*bass, NextId(), 0, CClefChunk::KindBass);
        m_handles.wholeChord = Chord(bass, 1000, D::kWhole, {kBassC3, kBassG3});
    }

    // 3/4 across the system break: the mordent half with its parenthesised sharp and trill, the tie and
    // slur across the break, the breath mark, the bass's 3/4 whole rest; then the key change, "sfz" and the
    // 8va line.
    void BuildPianoColumns3And4() {
        CMeasure* treble = Piano(3, 0);
        m_handles.mordentHalf = Chord(treble, kBeats3[0], D::kHalf, {kA4});
        m_handles.parenthesisedSharp = m_handles.mordentHalf->GetNoteAt(0);
        m_handles.parenthesisedSharp->SetAccidentalFlags(kParenthesisedSharp);
        // The model pairs the mordent with the lower ornament accidental (the inverted mordent with the
        // upper).
        SetMarking(m_handles.mordentHalf, CStemArticulations::Mordent, kAbove);
        SetMarking(m_handles.mordentHalf, CStemArticulations::LowerOrnamentAccidental, kSharp);
        // Placed on the third beat because the half covers the first two. The local pointer is
        // kept until the next column's C5 exists, since the tie needs both notes.
        CStemChunk* tieStart = Chord(treble, kBeats3[2], D::kQuarter, {kC5});
        // Runs from 1848, just before the half at 2048, to 26624, beyond the quarter at 22528.
        m_handles.trill = CreateTrill(nullptr, treble, kBeats3[0] - 200, treble, 0x6800);
        EXPECT_NE(m_handles.trill, nullptr);
        m_handles.breath = AddMark(treble, new CBreathChunk(NextId()), 0x7800, Above(1));
        m_handles.wholeRestThreeFour = Rest(Piano(3, 1), kWholeMeasure, D::kWhole);

        CMeasure* next = Piano(4, 0);
        m_handles.keyChange = next->SetKeySignature(nullptr, 1, CKeySignatureChunk::kSharps, false);
        EXPECT_NE(m_handles.keyChange, nullptr);
        // The key is set per measure, so the bass staff needs its own call; the handle keeps only
        // the treble one.
        Piano(4, 1)->SetKeySignature(nullptr, 1, CKeySignatureChunk::kSharps, false);
        CStemChunk* tieEnd = Chord(next, kBeats3[0], D::kQuarter, {kC5});
        Chord(next, kBeats3[1], D::kQuarter, {kD5});
        Chord(next, kBeats3[2], D::kQuarter, {kE5});
        m_handles.tieAcrossBreak = CreateTie(nullptr, tieStart->GetNoteAt(0), tieEnd->GetNoteAt(0));
        EXPECT_NE(m_handles.tieAcrossBreak, nullptr);
        // The ends are positions, not notes: 1948 is just before the half in column 3, and 12388
        // just after the second quarter at 12288 in column 4.
        m_handles.slurAcrossBreak =
            CreateSlurWithUndo(nullptr, treble, kBeats3[0] - 100, next, kBeats3[1] + 100);
        EXPECT_NE(m_handles.slurAcrossBreak, nullptr);
        m_handles.sfz = AddMark(next, new CDynaSymbolChunk(NextId(), 12), kBeats3[1] - 100, Below(4));
        // Starts at 12088 and ends at 28672, which takes in the quarters at 12288 and 22528 but
        // leaves out the tied C5 at 2048.
        m_handles.octaveLine =
            CreateOctaveLine(nullptr, next, kBeats3[1] - 200, next, 0x7000, CAll8ChunkData::kTypeAlta);
        EXPECT_NE(m_handles.octaveLine, nullptr);
        Chord(Piano(4, 1), 1000, D::kHalf, {kBassC3}, 1);
    }

    // Cut time: the first ending under a written crescendo, the second ending, the last bar with a half rest
    // and "D.C." on the final barline.
    void BuildPianoEndings() {
        Chord(Piano(5, 0), kHalves[0], D::kHalf, {kE5});
        Chord(Piano(5, 0), kHalves[1], D::kHalf, {kD5});
        m_handles.writtenCrescendo = CreateCrescendo(nullptr, Piano(5, 0), 0x0800, Piano(5, 0), 0x7000, 1);
        EXPECT_NE(m_handles.writtenCrescendo, nullptr);
        Chord(Piano(6, 0), 1000, D::kWhole, {kC5});
        Chord(Piano(7, 0), kHalves[0], D::kHalf, {kC5});
        m_handles.finalHalfRest = Rest(Piano(7, 0), kHalves[1], D::kHalf);
        for (int c = 5; c < 8; ++c)
            Chord(Piano(c, 1), 1000, D::kWhole, {kBassC3});

        m_handles.firstEndingStart = Barline(m_handles.piano, 5, true);
        // One bit per ending: 0b01 stands for the first and 0b10 for the second, so the stored
        // masks read 1 and 2.
        m_handles.firstEndingStart->SetEndingMask(0b01);
        m_handles.secondEndingStart = Barline(m_handles.piano, 5, false);
        m_handles.secondEndingStart->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatEnd);
        // This one barline does three jobs: it closes the repeat, ends the first ending and,
        // through its mask, opens the second. The barline after column 6 only ends an ending, so
        // it gets no mask.
        m_handles.secondEndingStart->SetEndingEnd(true);
        m_handles.secondEndingStart->SetEndingMask(0b10);
        m_handles.secondEndingEnd = Barline(m_handles.piano, 6, false);
        m_handles.secondEndingEnd->SetEndingEnd(true);

        CBarlineChunk* last = Barline(m_handles.piano, 7, false);
        last->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
        m_handles.daCapo = new CJumpChunk(NextId(), CJumpChunk::KindDaCapo);
        m_handles.daCapo->AttachToBarline(last);
    }

    // The voice: "Hal-le-lu-jah" on four quarters, the three-line text, the fingering, "accel.", a whole
    // note.
    void BuildVoice() {
        // The part handle must be set before Voice() is used, as with the piano.
        CPart* part = m_handles.voice = m_build.BuildPart(1, CNiffFixtureScore::kVoiceColumns);
        part->SetName("Voice");
        CStaff* staff = part->GetSystemManager()->GetStaff(0);
        staff->SetInstrumentIndex(1);
        staff->SetNameText("Voice");
        SetUpGeometry(part, CNiffFixtureScore::kLyricSpace);
        m_handles.fourFour = Meter(part, 0, 4, 4);
        part->GetSystemManager()->PropagateTimeSignatures();

        const int32_t steps[4] = {kG4, kA4, kB4, kC5};
        // The separator follows its syllable: a hyphen joins it to the next one, and the space
        // after "jah" ends the word.
        const int separators[4] = {'-', '-', '-', ' '};
        for (int i = 0; i < 4; ++i) {
            CVerticalEventChunk* event = m_build.AddEvent(Voice(0), kBeats4[i]);
            m_handles.lyricEvents[size_t(i)] = event;
            m_handles.lyricChords[size_t(i)] = m_build.AddChord(event, 0, D::kQuarter, {steps[i]});
            EXPECT_TRUE(event->SetLyric(CVeLyric(CNiffFixtureScore::kSyllables[i], separators[i], 0), 0));
        }
        auto* text = new CTextChunk(NextId());
        CTextData data;
        data.SetLines({CNiffFixtureScore::kTextLines[0], CNiffFixtureScore::kTextLines[1],
                       CNiffFixtureScore::kTextLines[2]});
        text->SetTextData(data);
        m_handles.threeLineText = AddMark(Voice(0), text, 400, Above(10));
        m_handles.fingering =
            AddMark(Voice(0), new CRehearsalChunk(NextId(), CNiffFixtureScore::kFingeringKind),
                    kBeats4[0] + 100, Above(4));
        // Begins at 16500, just before the third quarter at 17000, and ends at 12288 in the next
        // column, so it crosses a barline.
        m_handles.accelerando = CreateAccelerando(nullptr, Voice(0), kBeats4[2] - 500, Voice(1), 0x3000,
                                                  CAccelerandoChunkData::kTypeAccelerando);
        EXPECT_NE(m_handles.accelerando, nullptr);
        Chord(Voice(1), 1000, D::kWhole, {kC5});
        Barline(part, 1, false)->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
    }

    CNiffFixtureScore& m_document;
    CNiffFixtureHandles& m_handles;
    CGridScoreBuilder m_build;
};

} // namespace

CNiffFixtureScore::CNiffFixtureScore() {
    // As a document starts: part names off (8240), lyrics shown (8247), the text symbols' fonts.
    settings.AddInt(8240, false, 0);
    settings.AddInt(8247, false, 0);
    RegisterTextSymbolSettings(settings);
    CFixtureBuilder(*this, handles).Build();
    LayOut();
}

// Can be called repeatedly: the constructor runs it once, and a test that edits the score calls it
// again before reading positions. Parts are laid out with the measured texts first, and the pages
// follow from that result.
void CNiffFixtureScore::LayOut() {
    score->MeasureAndRelayout(measurer);
    score->RelayoutPages();
}
