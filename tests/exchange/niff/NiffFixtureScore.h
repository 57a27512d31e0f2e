#pragma once

// The NIFF fixture score: a small score built in code that holds one of each thing the NIFF writer and
// reader carry, laid out on pages and printed systems as the writer reads them. The writer, reader and
// round-trip tests share it.
//
// Score part 0, "Piano": a grand staff (treble staff row 0, bass staff row 1) joined by a brace and by its
// barlines, instrument-table entry 0. Eight columns of kColumnWidth; four fit on a Letter line, so columns
// 0-3 are the first printed system and columns 4-7 the second (one page).
//
//   col meter  treble staff (row 0)                             bass staff (row 1)
//   0   C      quarters C5 (staccato above), D5 (staccato       whole rest; pedal mark (down)
//              below), E5 (accent) and E5, the two E5 tied
//              (tie within a system); "p", "Allegro", quarter =
//              120 and a hairpin (louder) over the bar
//   1   C      dotted quarter chord G4+B4 (fermata above),       half C3, then a treble clef inside the
//              eighth C5 (unbeamed), sixteenth D5 stem up         bar (position kClefChangePosition) and
//              (unbeamed), sixteenth D5 stem down (unbeamed),     half C5
//              beamed sixteenths E5 F5, quarter G5. The left
//              barline opens a repeat and carries a segno
//   2   C      beamed eighths C5 D5 E5 F5, a triplet of eighths  bass clef again; whole chord C3+G3
//              G4 A4 B4, two grace eighths (E5, D5) before a
//              quarter C5
//   3   3/4    half A#4 (parenthesised sharp, flags 0x84) with   whole rest (a 3/4 whole-measure rest)
//              a mordent with a sharp and a trill with a wavy
//              line reaching past the next chord, quarter C5
//              tied across the system break; a slur from the
//              half to col 4's second quarter; a breath mark
//   4   3/4    key change to one sharp (both staves); quarters   dotted half C3
//              C5 (tie end), D5 (slur end), E5; "sfz"; an 8va
//              line over D5 and E5
//   5   cut    first ending: halves E5, D5 under a written      whole C3
//              crescendo (louder); the right barline closes a
//              repeat and the first ending and opens the second
//   6   cut    second ending: whole C5                          whole C3
//   7   cut    half C5, half rest; final barline with "D.C."    whole C3
//
// Score part 1, "Voice": one treble staff, instrument-table entry 1, two columns in 4/4 (written out, not
// the C symbol):
//   0: quarters G4 A4 B4 C5 with the lyrics "Hal-le-lu-jah" on line 0 (separators '-', '-', '-', ' '); a
//      three-line text above the staff; a fingering (the model's 'fing' chunk, a rehearsal mark of kind
//      kFingeringKind); "accel." from beat 3 into column 1
//   1: whole C5, final barline
//
// The mordent is CStemArticulations::Mordent with its sharp in LowerOrnamentAccidental, the pair the model
// keeps together (the inverted mordent goes with the upper accidental).
//
// Staff steps: treble 0 = E4, bass 0 = G2; chords are voice 0 with the default stem direction unless said.
// Every measure is visible, with kSpaceAbove above and kSpaceBelow below (kLyricSpace below the voice).
//
// Use: `CNiffFixtureScore fixture;` builds and lays out the score (texts measured with a recording drawing
// context); `fixture.score` is the score, `fixture.handles` the notable objects below. LayOut() lays the
// score out again after a test changed it.

#include <array>
#include <cstdint>

#include "platform/RecordingDrawContext.h"
#include "tests/score/structure/GridTestDocument.h"

class CAccelerandoChunkData;
class CAll8ChunkData;
class CBarlineChunk;
class CBeamChunkData;
class CBreathChunk;
class CCrescendoChunkData;
class CDynaSymbolChunk;
class CHairpinChunkData;
class CJumpChunk;
class CPedalChunk;
class CRehearsalChunk;
class CRestChunk;
class CSlurChunkData;
class CTempoMarkChunk;
class CTempoSymbolChunk;
class CTextChunk;
class CTieChunkData;
class CTrillChunkData;
class CTupletChunkData;

// The notable objects of the fixture, by what the tests call them.
struct CNiffFixtureHandles {
    CPart* piano = nullptr; // score part 0
    CPart* voice = nullptr; // score part 1

    // Meters: C on piano column 0, 3/4 on column 3, cut time on column 5; written-out 4/4 on the voice.
    CTimeSignatureChunk* commonTime = nullptr;
    CTimeSignatureChunk* threeFour = nullptr;
    CTimeSignatureChunk* cutTime = nullptr;
    CTimeSignatureChunk* fourFour = nullptr;
    // The key change of piano column 4 (treble staff; the bass staff has one of its own).
    CKeySignatureChunk* keyChange = nullptr;
    // The treble clef inside piano column 1's bass measure, and the bass clef that returns in column 2.
    CClefChunk* clefChange = nullptr;
    CClefChunk* clefReturn = nullptr;

    // Piano column 0, treble: the four quarters of the first line in C (times 0, 1/4, 2/4, 3/4).
    std::array<CStemChunk*, 4> firstQuarters{};
    CRestChunk* wholeRestCommonTime = nullptr; // piano column 0, bass
    CStemChunk* dottedChord = nullptr;         // the dotted two-note quarter chord, fermata above
    CStemChunk* unbeamedEighth = nullptr;
    CStemChunk* sixteenthUp = nullptr;   // unbeamed, stem up
    CStemChunk* sixteenthDown = nullptr; // unbeamed, stem down
    std::array<CStemChunk*, 2> beamedSixteenths{};
    CBeamChunkData* sixteenthBeam = nullptr;
    std::array<CStemChunk*, 4> beamedEighths{};
    CBeamChunkData* eighthBeam = nullptr;
    std::array<CStemChunk*, 3> tripletChords{};
    CTupletChunkData* triplet = nullptr;
    std::array<CStemChunk*, 2> graces{};      // grace eighths, each in a grace event of its own
    CStemChunk* graceMain = nullptr;          // the quarter after them
    CStemChunk* wholeChord = nullptr;         // piano column 2, bass: whole C3+G3
    CStemChunk* mordentHalf = nullptr;        // piano column 3: A#4 half; mordent (above) with a sharp, trill
    CNoteChunk* parenthesisedSharp = nullptr; // its head, accidental flags 0x84
    CRestChunk* wholeRestThreeFour = nullptr; // piano column 3, bass
    CRestChunk* finalHalfRest = nullptr;      // piano column 7, treble

    // Ties, slurs and other spanning symbols.
    CTieChunkData* tieWithinSystem = nullptr;        // piano column 0: E5 to E5
    CTieChunkData* tieAcrossBreak = nullptr;         // piano column 3's C5 to column 4's C5
    CSlurChunkData* slurAcrossBreak = nullptr;       // column 3's half to column 4's D5
    CHairpinChunkData* hairpin = nullptr;            // louder, piano column 0
    CAll8ChunkData* octaveLine = nullptr;            // 8va, piano column 4
    CTrillChunkData* trill = nullptr;                // wavy line, piano column 3
    CCrescendoChunkData* writtenCrescendo = nullptr; // louder, piano column 5
    CAccelerandoChunkData* accelerando = nullptr;    // "accel.", voice columns 0-1

    // Marks.
    CDynaSymbolChunk* dynamicP = nullptr; // "p", piano column 0
    CDynaSymbolChunk* sfz = nullptr;      // piano column 4
    CTempoSymbolChunk* allegro = nullptr;
    CTempoMarkChunk* metronome = nullptr; // quarter = kMetronomeBpm
    CPedalChunk* pedal = nullptr;
    CBreathChunk* breath = nullptr;
    CRehearsalChunk* fingering = nullptr; // voice column 0
    CJumpChunk* segno = nullptr;          // on piano column 1's left barline
    CJumpChunk* daCapo = nullptr;         // on piano column 7's right (final) barline
    CTextChunk* threeLineText = nullptr;  // voice column 0

    // Endings and repeats (piano): column 5's left barline opens the first ending; its right barline (column
    // 6's left) ends it, closes the repeat and opens the second; column 6's right barline ends the second.
    CBarlineChunk* repeatStart = nullptr;
    CBarlineChunk* firstEndingStart = nullptr;
    CBarlineChunk* secondEndingStart = nullptr;
    CBarlineChunk* secondEndingEnd = nullptr;

    // Voice column 0: the four events with the syllables "Hal", "le", "lu", "jah" on lyric line 0.
    std::array<CVerticalEventChunk*, 4> lyricEvents{};
    std::array<CStemChunk*, 4> lyricChords{};
};

class CNiffFixtureScore : public CGridTestDocument {
public:
    static constexpr int kPianoColumns = 8;
    static constexpr int kVoiceColumns = 2;
    static constexpr int kColumnsPerLine = 4;
    static constexpr int32_t kColumnWidth = 16000;
    static constexpr int32_t kSpaceAbove = 2000;
    static constexpr int32_t kSpaceBelow = 2000;
    static constexpr int32_t kLyricSpace = 5000;
    static constexpr int32_t kClefChangePosition = 16000;
    static constexpr int32_t kMetronomeBpm = 120;
    static constexpr int32_t kFingeringKind = 2;
    static constexpr const char* kTextLines[3] = {"Solo", "ad libitum", "dolce"};
    static constexpr const char* kSyllables[4] = {"Hal", "le", "lu", "jah"};

    // Builds the score and lays it out.
    CNiffFixtureScore();
    // Measures the texts and lays every part out again, then re-spaces the printed systems.
    void LayOut();

    CNiffFixtureHandles handles;
    CRecordingDrawContext measurer;
};
