/*
 * Works out a transposition as plain numbers: one interval in semitones and staff steps, then a
 * new position and accidental for each note. ComputeInterval must run on the target state before
 * MapPosition, which reads the stored interval. MapPosition finds a code's pitch through the
 * source state and searches the target state for a step that sounds it. Both accidental tables
 * change as notes pass, so the notes of a measure must be mapped in order. Chord symbols need only
 * the chromatic interval and a spelling key.
 */
#include "score/structure/Transpose.h"

#include <algorithm>
#include <cstdlib>

#include "score/model/GuitarChordChunk.h"

namespace {

// Clef tables for kinds 1..9: treble, bass, mezzo-soprano, alto, tenor, treble 8va, treble 8vb, bass 8va,
// bass 8vb.
constexpr int32_t kStepOffsets[9] = {0, 12, 4, 6, 8, -7, 7, 5, 19};
constexpr int32_t kPitchOffsets[9] = {0, -20, -7, -10, -13, 12, -12, -8, -32};
constexpr int32_t kDegreeSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Tonic pitch class and letter by the number of accidentals.
constexpr int32_t kTonicPitchClasses[8] = {0, 7, 2, 9, 4, 11, 6, 1};
constexpr int32_t kTonicLetters[8] = {0, 4, 1, 5, 2, 6, 3, 0};
// Degrees (C = 0) of the accidentals in writing order.
constexpr int32_t kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
constexpr int32_t kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
// Staff steps of |b| half steps for a pitch change.
constexpr int32_t kStepsOfHalfSteps[13] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};
// The step byte of staff step 0.
constexpr int32_t kStepByteBase = 128;
constexpr int32_t kIndexBase = 91;
// A candidate step moves toward the target pitch at most this often.
constexpr int kMaxTries = 12;

// Chord-symbol note codes.
constexpr uint8_t kChordLetterMask = 0x3F;
constexpr uint8_t kChordSharp = 0x40;
constexpr uint8_t kChordFlat = 0x80;
constexpr int32_t kLetterPitchClasses[8] = {0, 0, 2, 4, 5, 7, 9, 11};
constexpr uint8_t kSharpSpelling[12] = {1, 1 | kChordSharp, 2, 2 | kChordSharp, 3, 4, 4 | kChordSharp,
                                        5, 5 | kChordSharp, 6, 6 | kChordSharp, 7};
constexpr uint8_t kFlatSpelling[12] = {1, 2 | kChordFlat, 2, 3 | kChordFlat, 3, 4, 5 | kChordFlat,
                                       5, 6 | kChordFlat, 6, 7 | kChordFlat, 7};

int32_t FloorDiv(int32_t a, int32_t b) {
    // Rounds toward minus infinity, so that Mod stays within 0..b - 1: index -1 gives octave -1
    // and degree 6, the B below index 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int32_t Mod(int32_t a, int32_t b) {
    return a - FloorDiv(a, b) * b;
}

int32_t ClefSlot(int32_t clefKind) {
    return clefKind >= 1 && clefKind <= 9 ? clefKind - 1 : 0;
}

int32_t StepByteOf(int32_t code) {
    return code & 0xFF;
}

int32_t MakeCode(int32_t stepByte, int32_t accidental) {
    return ((accidental & 0xFF) << 8) | std::clamp(stepByte, 0, 255);
}

bool IsDegree(int32_t index, int32_t a, int32_t b) {
    const int32_t degree = Mod(index, 7);
    return degree == a || degree == b;
}

} // namespace

// ---- Tables

int32_t TransposeState::StepOffset(int32_t clefKind) {
    return kStepOffsets[ClefSlot(clefKind)];
}

int32_t TransposeState::PitchOffset(int32_t clefKind) {
    return kPitchOffsets[ClefSlot(clefKind)];
}

int32_t TransposeState::NaturalPitch(int32_t index) {
    return 12 * FloorDiv(index, 7) + kDegreeSemitones[Mod(index, 7)];
}

int32_t TransposeState::KeyAlteration(int32_t key, int32_t degree) {
    key = std::clamp(key, -kMaxKey, kMaxKey);
    const int32_t* order = key >= 0 ? kSharpOrder : kFlatOrder;
    // The size of the key says how many letters of the order are altered: key -2 takes 6 and 2, B
    // flat and E flat.
    for (int32_t i = 0; i < std::abs(key); ++i) {
        if (order[i] == degree)
            return key > 0 ? 1 : -1;
    }
    return 0;
}

int32_t TransposeState::TonicPitchClass(int32_t key) {
    const int32_t pitchClass = kTonicPitchClasses[std::min(std::abs(key), kMaxKey)];
    // Flat keys mirror the sharp ones around C, so the negated value is right once reduced: key -3
    // gives -9, which is 3 modulo 12, E flat.
    return key < 0 ? -pitchClass : pitchClass;
}

int32_t TransposeState::TonicLetter(int32_t key) {
    const int32_t letter = kTonicLetters[std::min(std::abs(key), kMaxKey)];
    return key < 0 ? -letter : letter;
}

int32_t TransposeState::WrapKey(int32_t key) {
    if (key > kMaxKey)
        return Mod(key + 7, 12) - 7;
    if (key < -kMaxKey)
        return -(Mod(-key + 7, 12) - 7);
    return key;
}

int32_t TransposeState::AccidentalCode(int32_t alteration) {
    switch (alteration) {
    case -2:
        return 48;
    case -1:
        return 32;
    case 0:
        return 8;
    case 1:
        return 128;
    case 2:
        return 192;
    default:
        return 0;
    }
}

bool TransposeState::AlterationOfCode(int32_t code, int32_t& alteration) {
    switch (code) {
    case 8:
        alteration = 0;
        return true;
    case 32:
        alteration = -1;
        return true;
    case 48:
        alteration = -2;
        return true;
    case 128:
        alteration = 1;
        return true;
    case 192:
        alteration = 2;
        return true;
    default:
        return false;
    }
}

// ---- Accidental table

int32_t TransposeState::DiatonicIndex(int32_t stepByte) const {
    return stepByte - StepOffset(clef) - kIndexBase;
}

int32_t TransposeState::AlterationAt(int32_t index) const {
    if (index >= 0 && index < kTableSize)
        return alterations[size_t(index)];
    return KeyAlteration(loadedKey, Mod(index, 7));
}

void TransposeState::SetAlteration(int32_t index, int32_t alteration) {
    if (index >= 0 && index < kTableSize)
        alterations[size_t(index)] = int8_t(std::clamp(alteration, -2, 2));
}

void TransposeState::LoadKeyAccidentals(int32_t key) {
    loadedKey = std::clamp(key, -kMaxKey, kMaxKey);
    for (int32_t index = 0; index < kTableSize; ++index)
        alterations[size_t(index)] = int8_t(KeyAlteration(loadedKey, index % 7));
}

int32_t TransposeState::PitchOfStep(int32_t code) const {
    const int32_t index = DiatonicIndex(StepByteOf(code));
    return PitchOffset(clef) + NaturalPitch(index) + AlterationAt(index);
}

// ---- Interval

int32_t TransposeState::ComputeInterval(TransposeState& source, int32_t direction, int32_t amount) {
    const int32_t b = kind == KindClef ? 0 : amount;
    // The spelling key shifts by the same twelve, so a spelling key of 8 also becomes -4 and picks
    // flats.
    while (targetKey > kMaxKey) {
        targetKey -= 12;
        spellingKey -= 12;
        source.targetKey -= 12;
    }
    while (targetKey < -kMaxKey) {
        targetKey += 12;
        spellingKey += 12;
        source.targetKey += 12;
    }

    int32_t chr = 0;
    int32_t dia = 0;
    // Tested before the kind, so differing keys with a direction decide the interval whatever the
    // kind is. C to G gives 4 steps and 7 semitones for direction 1, but -3 and -5 for directions
    // -1 and 2.
    if (direction != 0 && sourceKey != targetKey) {
        // A key change that moves the notes: from the old tonic to the new one.
        dia = Mod(TonicLetter(targetKey) - TonicLetter(sourceKey) + 56, 7);
        chr = Mod(TonicPitchClass(targetKey) - TonicPitchClass(sourceKey) + 96, 12);
        // The two remainders can land an octave apart: C to C flat gives 0 steps but 11 semitones,
        // which becomes -1.
        if (dia == 0 && chr >= 10)
            chr -= 12;
        // The opposite case: C flat to B gives 6 steps but 0 semitones, which becomes 12.
        if (dia >= 6 && chr <= 2)
            chr += 12;
        if (direction == -1) {
            chr -= 12;
            dia -= 7;
        } else if (direction == 2) {
            if (dia > 3) {
                chr -= 12;
                dia -= 7;
            } else if (chr > 6) {
                chr -= 12;
            }
        }
        // A change to the same letter moves up an octave and the semitone.
        if (dia == 0 && direction == 1) {
            chr += 12;
            dia = 7;
        }
    } else if (kind == KindPitch) {
        chr = b;
        // Whole octaves count seven steps and the table gives the rest: -14 half steps make 7 + 1
        // = 8 steps, then negated.
        const int32_t steps = 7 * (std::abs(b) / 12) + kStepsOfHalfSteps[std::abs(b) % 12];
        dia = b < 0 ? -steps : steps;
    } else if (kind == KindClef) {
        // A clef's pitch offset is part of its pitch numbers, so the difference must go into the
        // interval. Treble to bass with amount 0 gives -20 and 12: step byte 128 (index 37, pitch
        // 64) moves to 140, which is index 37 again with pitch 64 - 20 = 44, the target.
        chr = PitchOffset(clef) - PitchOffset(source.clef) + 12 * amount;
        dia = StepOffset(clef) - StepOffset(source.clef) + 7 * amount;
    } else if (direction == -1) {
        // Equal keys leave no tonic interval, so up or down means a whole octave here; directions
        // 0 and 2 leave both values at 0.
        chr = -12;
        dia = -7;
    } else if (direction == 1) {
        chr = 12;
        dia = 7;
    }
    chromatic = chr;
    diatonic = dia;
    return chr;
}

// ---- Mapping a position

int32_t TransposeState::MapPosition(int32_t code, TransposeState& source, int32_t strategy) {
    const int32_t step = StepByteOf(code);
    int32_t written = 0;
    // Recorded before the pitch is taken, so the accidental counts for this note as well as for
    // later ones on its index.
    if (AlterationOfCode((code >> 8) & 0xFF, written))
        source.SetAlteration(source.DiatonicIndex(step), written);

    const int32_t target = source.PitchOfStep(step) + chromatic;
    // The alteration a step needs to sound the target pitch.
    auto needed = [&](int32_t candidate) {
        return target - (PitchOffset(clef) + NaturalPitch(DiatonicIndex(candidate)));
    };

    int32_t c = std::clamp(step + diatonic, 0, 255);
    int32_t d = 0;
    bool placed = false;
    for (int tries = 0; tries < kMaxTries; ++tries) {
        // The alteration already in force gives the pitch, so no accidental is written.
        if (PitchOfStep(c) == target)
            return MakeCode(c, 0);
        d = needed(c);
        if (std::abs(d) <= 2) {
            placed = true;
            break;
        }
        // The last try does not move c, so the fallback below returns a step that was tested.
        if (tries + 1 < kMaxTries)
            c = std::clamp(c + (d > 2 ? 1 : -1), 0, 255);
    }
    if (!placed) {
        // No step within reach: the last one with the alteration in force, nothing recorded.
        return MakeCode(c, AccidentalCode(AlterationAt(DiatonicIndex(c))));
    }
    const int32_t index = DiatonicIndex(c);
    // Recording d lets a later note on this index go without an accidental. A d of 0 still gives
    // the natural's code 8, because the alteration in force differs from it here.
    auto keep = [&]() {
        SetAlteration(index, d);
        return MakeCode(c, AccidentalCode(d));
    };
    if (d == 0 || strategy == KeepLineSpace)
        return keep();

    // Link Accidentals to Key: look for the spelling on a neighbouring step.
    int32_t neighbour = c;
    // Moves toward the note that sounds the same: E sharp and B sharp go up, C flat and F flat go
    // down, other single accidentals only when the target key has the opposite sign.
    if (d == 2)
        neighbour = c + 1;
    else if (d == -2)
        neighbour = c - 1;
    else if (d == 1 && (targetKey < 0 || IsDegree(index, 2, 6)))
        neighbour = c + 1;
    else if (d == -1 && (targetKey > 0 || IsDegree(index, 0, 3)))
        neighbour = c - 1;
    if (neighbour == c || neighbour < 0 || neighbour > 255)
        return keep();

    if (PitchOfStep(neighbour) == target)
        return MakeCode(neighbour, 0);
    // With target key -1, a G raised by a half step has d = 1 and tries A. That needs dn = -1,
    // which suits a flat key, so A flat is written instead of G sharp.
    const int32_t dn = needed(neighbour);
    const bool take = dn == 0 || (dn == 1 && targetKey >= 0) || (dn == -1 && targetKey <= 0) ||
                      (d == -1 && IsDegree(index, 0, 3)) || (d == 1 && IsDegree(index, 2, 6));
    if (!take || std::abs(dn) > 2)
        return keep();
    SetAlteration(DiatonicIndex(neighbour), dn);
    return MakeCode(neighbour, AccidentalCode(dn));
}

// ---- Chord symbols

uint8_t ChordSymbolTransposer::TransposeRoot(uint8_t code, int32_t spellingKey) const {
    const uint8_t letter = code & kChordLetterMask;
    // Letters above 7 have no entry in the pitch-class table, so such codes pass through as they
    // are.
    if (code == 0 || letter < 1 || letter > 7)
        return code;
    int32_t pitchClass = kLetterPitchClasses[letter] + m_chromatic;
    if (code & kChordSharp)
        pitchClass += 1;
    if (code & kChordFlat)
        pitchClass -= 1;
    // B flat moved by 3 is 11 + 3 - 1 = 13, reduced to 1: C sharp, or D flat for a negative
    // spelling key.
    pitchClass = Mod(pitchClass, 12);
    return spellingKey < 0 ? kFlatSpelling[pitchClass] : kSharpSpelling[pitchClass];
}

void ChordSymbolTransposer::Apply(COperationTransaction* transaction, CGuitarChordChunk* chord,
                                  int32_t spellingKey) const {
    if (chord == nullptr)
        return;
    CGuitarChordData data = chord->GetDescription();
    data.root = TransposeRoot(data.root, spellingKey);
    data.bass = TransposeRoot(data.bass, spellingKey);
    // The symbol changes without a question (the ask flag is only carried).
    chord->SetDescriptionWithUndo(transaction, data, chord->GetDisplayMode());
}
