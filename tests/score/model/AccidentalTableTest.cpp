#include "score/model/AccidentalTable.h"

#include <gtest/gtest.h>

#include "score/model/StaffSelector.h"

TEST(AccidentalTable, EntriesWrapByOctaveAndStep) {
    EXPECT_EQ(AccidentalTableIndex(0, 0), 0);
    EXPECT_EQ(AccidentalTableIndex(5, 3), 38);
    EXPECT_EQ(AccidentalTableIndex(10, 6), 76);
    // Octaves beyond the eleventh and negative values wrap into the table.
    EXPECT_EQ(AccidentalTableIndex(11, 2), 2);
    EXPECT_EQ(AccidentalTableIndex(-1, -1), 76);
}

TEST(AccidentalTable, DiatonicIndicesBelowTheTableAreNeitherReadNorWritten) {
    AccidentalTable table{};
    SetAccidentalInForce(table, 38, 1); // F4
    EXPECT_EQ(GetAccidentalInForce(table, 38), 1);
    EXPECT_EQ(GetAccidentalInForce(table, 38 + 77), 1); // eleven octaves higher shares the entry
    EXPECT_EQ(GetAccidentalInForce(table, 31), 0);      // F3 is another entry

    // A note far below the staff (negative index) leaves every entry alone and reads as unaltered.
    AccidentalTable before = table;
    SetAccidentalInForce(table, -1, 2);
    SetAccidentalInForce(table, -200, -2);
    EXPECT_EQ(table, before);
    EXPECT_EQ(GetAccidentalInForce(table, -1), 0);
}

TEST(AccidentalTable, WrittenAccidentalsAndPitches) {
    struct Case {
        uint8_t accidental;
        std::optional<int> alteration;
    };
    for (Case c : {Case{0x08, 0}, Case{0x20, -1}, Case{0x30, -2}, Case{0x80, 1}, Case{0xC0, 2},
                   Case{0x00, std::nullopt}, Case{0x84, std::nullopt}, Case{0x10, std::nullopt}})
        EXPECT_EQ(AlterationOfAccidental(c.accidental), c.alteration) << int(c.accidental);

    EXPECT_EQ(PitchOfDiatonicIndex(35, 0), 60); // middle C
    EXPECT_EQ(PitchOfDiatonicIndex(41, 0), 71); // B4, the middle line under a treble clef
    EXPECT_EQ(PitchOfDiatonicIndex(41, 1), 72);
    EXPECT_EQ(PitchOfDiatonicIndex(-3, 0), 0);
}

TEST(StaffSelector, WordsWithoutSelectorBelongToTheirOwnStaff) {
    EXPECT_EQ(StaffWordWithoutSelector(0x88004), 0x8004);
    EXPECT_EQ(StaffWordWithoutSelector(0x208004), 0x8004);
    EXPECT_EQ(StaffSelectorOf(0x8004), kStaffSelectorOwn);
    EXPECT_EQ(StaffSelectorOf(0x208004), kStaffSelectorAbove);
    EXPECT_EQ(StaffSelectorOf(0x18004), kStaffSelectorBelow);
}
