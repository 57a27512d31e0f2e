// The pitch-spelling and beam-group tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "midi/model/NotationTables.h"

TEST(NotationTables, KeysAreSpelledInTheirSignatureAndSoundTheKey) {
    struct Case {
        int32_t key, kind, count;
        int32_t octave, step, accidental;
    };
    const Case cases[] = {
        {61, 0, 0, 5, 1, 0x20},    // D flat without signature
        {61, 0x80, 1, 5, 0, 0x80}, // C sharp with one sharp
        {72, 0x80, 4, 5, 6, 0x80}, // B sharp, written an octave lower
        {71, 0x20, 2, 6, 0, 0x20}, // C flat, written an octave higher
        {60, 0x20, 7, 5, 1, 0x30}, // D double flat
        {62, 0x80, 6, 5, 0, 0xC0}, // C double sharp
        {64, 0x20, 4, 5, 2, 0},    // E natural in four flats
        {60, 0x40, 3, 5, 0, 0},    // an unknown kind is no signature
        {61, 0x80, 99, 5, 0, 0x80} // counts beyond 7 count as 7
    };
    for (const Case& c : cases) {
        int32_t octave = -1, step = -1, accidental = -1;
        ASSERT_TRUE(SpellMidiKey(c.key, c.kind, c.count, octave, step, accidental)) << c.key;
        EXPECT_EQ(octave, c.octave) << c.key << " " << c.kind << " " << c.count;
        EXPECT_EQ(step, c.step) << c.key << " " << c.kind << " " << c.count;
        EXPECT_EQ(accidental, c.accidental) << c.key << " " << c.kind << " " << c.count;
    }
    // Every key in every signature is written as a note that sounds it.
    const int32_t naturals[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int32_t kind : {0x20, 0x80, 0}) {
        for (int32_t count = 0; count <= 7; ++count) {
            for (int32_t key = 0; key <= 127; ++key) {
                int32_t octave = 0, step = 0, accidental = 0;
                ASSERT_TRUE(SpellMidiKey(key, kind, count, octave, step, accidental));
                const int32_t shift = accidental == 0x30   ? -2
                                      : accidental == 0x20 ? -1
                                      : accidental == 0x80 ? 1
                                      : accidental == 0xC0 ? 2
                                                           : 0;
                EXPECT_EQ(octave * 12 + naturals[step] + shift, key) << key << " " << kind << " " << count;
            }
        }
    }
    int32_t octave = 0, step = 0, accidental = 0;
    EXPECT_FALSE(SpellMidiKey(128, 0, 0, octave, step, accidental));
    EXPECT_FALSE(SpellMidiKey(-1, 0, 0, octave, step, accidental));
}

TEST(NotationTables, BeamGroupsFallBackToTheDenominatorAndThenToTwo) {
    InitNotationTables();
    EXPECT_EQ(GetBeamGroupUnits(5, 4), 2);
    EXPECT_EQ(GetBeamGroupUnits(7, 8), 3);
    EXPECT_EQ(GetBeamGroupUnits(3, 16), 2);
    EXPECT_EQ(GetBeamGroupUnits(2, 2), 1);
    EXPECT_EQ(GetBeamGroupUnits(6, 8), 3);
    EXPECT_EQ(GetBeamGroupUnits(4, 4), 1);
    EXPECT_EQ(GetBeamGroupUnits(6, 4), 3);
    EXPECT_EQ(GetBeamGroupUnits(4, 8), 2);
    // A new denominator takes its first units as its default; filling again restores the fixed rows.
    BeamGroupTable::SetUnits(5, 32, 4);
    EXPECT_EQ(GetBeamGroupUnits(5, 32), 4);
    EXPECT_EQ(GetBeamGroupUnits(7, 32), 4);
    BeamGroupTable::SetDefaultUnits(32, 8);
    EXPECT_EQ(GetBeamGroupUnits(7, 32), 8);
    BeamGroupTable::SetUnits(4, 4, 4);
    InitNotationTables();
    EXPECT_EQ(GetBeamGroupUnits(4, 4), 1);
}
