#pragma once

#include <array>
#include <cstdint>

class CGuitarChordChunk;
class COperationTransaction;

// The arithmetic of a transposition, without any score object: the interval between two clefs or keys and
// the mapping of one staff position (with its accidental) to a new position and accidental.
//
// Two states work as a pair: the source state describes the staff as it was and the target state the staff
// as it becomes. Each keeps the alteration in force for every diatonic index of the measure being walked, so
// that an accidental written (source side) or produced (target side) earlier in the measure governs later
// notes on the same index, as in notation; both go back to the key signature at every measure start.
//
// Position code: the low byte is the step byte (128 + staff step, step 0 the bottom line), the next byte the
// accidental code of a note head: 0 none, 8 natural, 32 flat, 48 double flat, 128 sharp, 192 double sharp.
//
// Diatonic index of a step byte: step byte - the clef's step offset - 91 (the treble staff's bottom line is
// 37, an E); degree = index mod 7 (0 C ... 6 B), octave = index div 7. The tables hold ten octaves (indexes
// 0..69); a position outside them takes the key's alteration and records nothing.
struct TransposeState {
    enum Kind : int32_t { KindClef = 0, KindKey = 1, KindPitch = 2 };
    enum Strategy : int32_t { KeepLineSpace = 0, LinkAccidentalsToKey = 1 };
    static constexpr int32_t kTableSize = 70;
    static constexpr int32_t kMaxKey = 7;

    // Clef in force (kinds 1..9; any other kind uses the treble clef's offsets).
    int32_t clef = 1;
    // The key whose sign chooses sharps (0 and above) or flats for chord-symbol roots.
    int32_t spellingKey = 0;
    // Semitones and staff steps from source to target.
    int32_t chromatic = 0;
    int32_t diatonic = 0;
    int32_t sourceKey = 0;
    int32_t targetKey = 0;
    int32_t kind = KindKey;
    // The alteration (-2..2) in force for each diatonic index.
    std::array<int8_t, kTableSize> alterations{};
    // The key the table was last loaded from; positions outside the table take its alteration.
    int32_t loadedKey = 0;
    // Nothing raises it: the transposition has no failing step of its own.
    bool failed = false;

    // The interval from source to this (target) state for the direction (0 keep the notes, 1 up, -1 down,
    // 2 closest) and the amount (key change: new minus old key; pitch change: half steps; clef change: the
    // octaves). Target keys beyond seven accidentals are brought back by twelve fifths first (G# major
    // becomes Ab major) in both states. Stores and answers the chromatic interval.
    int32_t ComputeInterval(TransposeState& source, int32_t direction, int32_t amount);
    // Every index takes the alteration of its degree in the key (clamped to -7..7).
    void LoadKeyAccidentals(int32_t key);
    // Maps a position code of the source staff to one of this state's staff: a written accidental of the
    // code is recorded in the source's table first; the produced accidental is recorded in this one.
    int32_t MapPosition(int32_t code, TransposeState& source, int32_t strategy);
    // The pitch number of the code's step in this state (clef offset + natural pitch + the alteration in
    // force); the accidental byte is ignored. Only differences of pitch numbers mean anything.
    int32_t PitchOfStep(int32_t code) const;

    // The diatonic index of a step byte under this state's clef.
    int32_t DiatonicIndex(int32_t stepByte) const;
    // The alteration in force at the index; outside the table the loaded key's alteration of its degree.
    int32_t AlterationAt(int32_t index) const;
    // Stores the alteration (-2..2) for the index; nothing outside the table.
    void SetAlteration(int32_t index, int32_t alteration);

    // Clef tables by kind (1..9, other kinds as 1).
    static int32_t StepOffset(int32_t clefKind);
    static int32_t PitchOffset(int32_t clefKind);
    // 12 × octave + the degree's semitone (0, 2, 4, 5, 7, 9, 11); floor division for negative indexes.
    static int32_t NaturalPitch(int32_t index);
    // The alteration the key gives the degree (0..6).
    static int32_t KeyAlteration(int32_t key, int32_t degree);
    // The tonic's pitch class and letter (0 C ... 6 B) of a key, negated for flat keys.
    static int32_t TonicPitchClass(int32_t key);
    static int32_t TonicLetter(int32_t key);
    // A key beyond seven accidentals brought back by twelve fifths: 8 → -4, -8 → 4.
    static int32_t WrapKey(int32_t key);
    // Accidental code of an alteration -2..2 (0 gives the natural); 0 for any other value.
    static int32_t AccidentalCode(int32_t alteration);
    // The alteration of an accidental code (parentheses bit ignored); false when the code writes none.
    static bool AlterationOfCode(int32_t code, int32_t& alteration);
};

// The root and slash-bass notes of guitar chord symbols under a key change. A note code holds the letter in
// its low six bits (1 C ... 7 B, 0 none), 0x40 for a sharp and 0x80 for a flat.
class ChordSymbolTransposer {
public:
    ChordSymbolTransposer(int32_t chromatic, bool ask) : m_chromatic(chromatic), m_ask(ask) {}

    // The code moved by the interval and spelt with flats when the spelling key is below 0, else with sharps.
    // 0 stays 0, and a code without a letter is returned unchanged.
    uint8_t TransposeRoot(uint8_t code, int32_t spellingKey) const;
    // Gives the chord symbol its transposed root and bass, all other values kept, as one change on the
    // transaction (directly without a history).
    void Apply(COperationTransaction* transaction, CGuitarChordChunk* chord, int32_t spellingKey) const;
    bool AsksForChord() const { return m_ask; }

private:
    int32_t m_chromatic;
    // Ask for the new chord symbol: the symbol is changed without asking, so the flag is only carried.
    bool m_ask;
};
