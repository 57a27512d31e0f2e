#include <cstdint>

#include <gtest/gtest.h>

#include "score/structure/Transpose.h"

namespace {

// Step bytes on the treble staff (128 + staff step; the bottom line E4 is 128).
constexpr int32_t kB4 = 132;
constexpr int32_t kC5 = 133;
constexpr int32_t kD5 = 134;
constexpr int32_t kE5 = 135;
constexpr int32_t kF5 = 136;
// Accidental codes in the high byte of a position code.
constexpr int32_t kNatural = 8 << 8;
constexpr int32_t kFlat = 32 << 8;
constexpr int32_t kSharp = 128 << 8;

// A source and a target state for one measure: both keys loaded and the interval computed, as the
// operation prepares them at a measure start.
struct StatePair {
    TransposeState source;
    TransposeState target;

    StatePair(int32_t kind, int32_t key, int32_t amount, int32_t direction, int32_t sourceClef = 1,
              int32_t targetClef = 1) {
        source.kind = target.kind = kind;
        source.clef = sourceClef;
        target.clef = targetClef;
        source.sourceKey = target.sourceKey = key;
        const int32_t newKey = kind == TransposeState::KindKey ? key + amount : key;
        source.targetKey = target.targetKey = newKey;
        target.spellingKey = TransposeState::WrapKey(newKey);
        target.ComputeInterval(source, direction, amount);
        source.LoadKeyAccidentals(source.sourceKey);
        target.LoadKeyAccidentals(target.targetKey);
    }
};

struct IntervalCase {
    const char* name;
    int32_t kind, key, amount, direction, sourceClef, targetClef;
    int32_t chromatic, diatonic;
};

TEST(TransposeStateTest, IntervalsOfKeyPitchAndClefChanges) {
    const IntervalCase cases[] = {
        {"C to G closest", TransposeState::KindKey, 0, 1, 2, 1, 1, -5, -3},
        {"C to G down", TransposeState::KindKey, 0, 1, -1, 1, 1, -5, -3},
        {"C to G up", TransposeState::KindKey, 0, 1, 1, 1, 1, 7, 4},
        {"C to C# up", TransposeState::KindKey, 0, 7, 1, 1, 1, 13, 7},
        {"C to C# closest", TransposeState::KindKey, 0, 7, 2, 1, 1, 1, 0},
        {"C to C# down", TransposeState::KindKey, 0, 7, -1, 1, 1, -11, -7},
        {"key without moving", TransposeState::KindKey, 0, 1, 0, 1, 1, 0, 0},
        {"pitch +1", TransposeState::KindPitch, 0, 1, 0, 1, 1, 1, 0},
        {"pitch +3", TransposeState::KindPitch, 0, 3, 0, 1, 1, 3, 2},
        {"pitch -12", TransposeState::KindPitch, 0, -12, 0, 1, 1, -12, -7},
        {"pitch +7 ignores the movement", TransposeState::KindPitch, 2, 7, 1, 1, 1, 7, 4},
        {"treble to bass", TransposeState::KindClef, 0, 0, 0, 1, 2, -20, 12},
        {"bass to treble an octave up", TransposeState::KindClef, 0, 1, 0, 2, 1, 32, -5},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StatePair pair(c.kind, c.key, c.amount, c.direction, c.sourceClef, c.targetClef);
        EXPECT_EQ(pair.target.chromatic, c.chromatic);
        EXPECT_EQ(pair.target.diatonic, c.diatonic);
    }
}

TEST(TransposeStateTest, KeysBeyondSevenAccidentalsWrap) {
    EXPECT_EQ(TransposeState::WrapKey(8), -4);
    EXPECT_EQ(TransposeState::WrapKey(9), -3);
    EXPECT_EQ(TransposeState::WrapKey(-8), 4);
    EXPECT_EQ(TransposeState::WrapKey(7), 7);
    EXPECT_EQ(TransposeState::WrapKey(-7), -7);
    // B major + 3: the target key 8 is read as Ab major; the notes move by the interval B to Ab.
    const StatePair pair(TransposeState::KindKey, 5, 3, 2);
    EXPECT_EQ(pair.target.targetKey, -4);
    EXPECT_EQ(pair.source.targetKey, -4);
    EXPECT_LT(pair.target.spellingKey, 0);
    EXPECT_EQ(pair.target.chromatic, -3);
    EXPECT_EQ(pair.target.diatonic, -1);
}

struct MapCase {
    const char* name;
    int32_t kind, key, amount, direction, strategy;
    int32_t code, expected;
};

TEST(TransposeStateTest, MapPositionTable) {
    const int32_t keep = TransposeState::KeepLineSpace;
    const int32_t link = TransposeState::LinkAccidentalsToKey;
    const int32_t pitch = TransposeState::KindPitch;
    const int32_t key = TransposeState::KindKey;
    const MapCase cases[] = {
        {"+1 on C stays on the line with a sharp", pitch, 0, 1, 0, keep, kC5, kC5 | kSharp},
        {"+3 on C moves two steps", pitch, 0, 3, 0, keep, kC5, kE5 | kFlat},
        {"-12 on C moves seven steps", pitch, 0, -12, 0, keep, kC5, kC5 - 7},
        {"flat key: C# becomes Db", pitch, -1, 1, 0, link, kC5, kD5 | kFlat},
        {"sharp key: Eb becomes D#", pitch, 1, -1, 0, link, kE5, kD5 | kSharp},
        {"E# becomes F", pitch, 0, 1, 0, link, kE5, kF5},
        {"Cb becomes B", pitch, 0, -1, 0, link, kC5, kB4},
        {"E# is kept on its line with Keep Line-Space", pitch, 0, 1, 0, keep, kE5, kE5 | kSharp},
        {"written flat moves with its pitch", pitch, 0, 2, 0, keep, kE5 | kFlat, kF5},
        {"C to G closest moves F down a fourth", key, 0, 1, 2, link, kF5, kC5},
        {"C to C# closest sharpens C", key, 0, 7, 2, link, kC5, kC5},
        {"C to C# closest drops a flat", key, 0, 7, 2, keep, kE5 | kFlat, kE5 | kNatural},
        {"key change without moving writes a natural", key, 0, 1, 0, keep, kF5, kF5 | kNatural},
        {"key change without moving keeps other notes", key, 0, 1, 0, keep, kE5, kE5},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        StatePair pair(c.kind, c.key, c.amount, c.direction);
        EXPECT_EQ(pair.target.MapPosition(c.code, pair.source, c.strategy), c.expected);
    }
}

TEST(TransposeStateTest, AccidentalsGovernTheRestOfTheMeasure) {
    StatePair pair(TransposeState::KindPitch, 0, 1, 0);
    // The first C gets a sharp; the second C shares it.
    EXPECT_EQ(pair.target.MapPosition(kC5, pair.source, 0), kC5 | kSharp);
    EXPECT_EQ(pair.target.MapPosition(kC5, pair.source, 0), kC5);
    // A Cb on the same line sounds B, which +1 makes C: it needs a natural now.
    EXPECT_EQ(pair.target.MapPosition(kC5 | kFlat, pair.source, 0), kC5 | kNatural);
    // The flat written on the source side governs the next plain C too.
    EXPECT_EQ(pair.target.MapPosition(kC5, pair.source, 0), kC5);

    // A new measure reloads both tables from the key.
    pair.source.LoadKeyAccidentals(0);
    pair.target.LoadKeyAccidentals(0);
    EXPECT_EQ(pair.target.MapPosition(kC5, pair.source, 0), kC5 | kSharp);
}

TEST(TransposeStateTest, ClefChangeKeepsTheSoundingPitch) {
    StatePair pair(TransposeState::KindClef, 0, 0, 0, 1, 2);
    // The treble staff's bottom line E4 is twelve steps up on the bass staff (index 37 under both).
    const int32_t mapped = pair.target.MapPosition(128, pair.source, 1);
    EXPECT_EQ(mapped, 140);
    EXPECT_EQ(pair.target.DiatonicIndex(mapped), 37);
    EXPECT_EQ(pair.target.PitchOfStep(mapped) - pair.source.PitchOfStep(128), pair.target.chromatic);
}

TEST(TransposeStateTest, PositionsOutsideTheTablesDoNoBookkeeping) {
    StatePair pair(TransposeState::KindPitch, 2, 1, 0);
    // Step bytes 0 and 255 lie far outside indexes 0..69 under a treble or bass clef.
    for (const int32_t step : {0, 1, 254, 255}) {
        SCOPED_TRACE(step);
        const int32_t mapped = pair.target.MapPosition(step | kSharp, pair.source, 1);
        EXPECT_GE(mapped & 0xFF, 0);
        EXPECT_LE(mapped & 0xFF, 255);
        // Outside the table the key's alteration answers and nothing is stored.
        const int32_t index = pair.source.DiatonicIndex(step);
        EXPECT_EQ(pair.source.AlterationAt(index), TransposeState::KeyAlteration(2, ((index % 7) + 7) % 7));
    }
    TransposeState state;
    state.LoadKeyAccidentals(-4);
    state.SetAlteration(-1, 2);
    state.SetAlteration(70, 2);
    EXPECT_EQ(state.AlterationAt(70), 0);  // C, natural in Ab major
    EXPECT_EQ(state.AlterationAt(-1), -1); // B, flat in Ab major
    EXPECT_EQ(state.AlterationAt(69), -1);
    EXPECT_EQ(state.AlterationAt(38), 0); // F
    // Keys beyond seven accidentals are read as seven.
    state.LoadKeyAccidentals(12);
    EXPECT_EQ(state.AlterationAt(35), 1);
}

TEST(ChordSymbolTransposerTest, RootsAreSpeltByTheKey) {
    constexpr uint8_t kSharpBit = 0x40;
    constexpr uint8_t kFlatBit = 0x80;
    struct Case {
        int32_t chromatic;
        uint8_t root;
        int32_t spellingKey;
        uint8_t expected;
    };
    const Case cases[] = {
        {2, 7 | kFlatBit, 2, 1},              // Bb up a whole tone into a sharp key: C
        {1, 4 | kSharpBit, -1, 5},            // F# up a semitone into a flat key: G
        {0, 1 | kSharpBit, -1, 2 | kFlatBit}, // C# by 0 into a flat key: Db
        {0, 2 | kFlatBit, 0, 1 | kSharpBit},  // Db into C major: C#
        {-3, 1, -3, 6},                       // C down a minor third: A
        {5, 0, 0, 0},                         // no bass note stays none
        {5, 9, 0, 9},                         // a code without a letter is kept
    };
    for (const Case& c : cases) {
        const ChordSymbolTransposer transposer(c.chromatic, false);
        EXPECT_EQ(transposer.TransposeRoot(c.root, c.spellingKey), c.expected)
            << int(c.root) << " by " << c.chromatic;
    }
}

} // namespace
