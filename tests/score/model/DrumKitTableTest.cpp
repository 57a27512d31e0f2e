/*
 * Checks a table of five drum kits, one for each staff line count from 1 to 5, with 25 note bytes
 * in each kit. The tests look notes up by position word and back, edit and compare tables, pass
 * them through the stream and let the table arrange a kit for a set of used notes. A position word
 * becomes an entry number by subtracting 0x87FF8, while PlaceDrumNote and the kit arrays take the
 * entry number itself. Each test builds its own tables, so an edit in one cannot reach another.
 */
#include "score/model/DrumKitTable.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Entry 8 of a kit, as 0x88000 - 0x87FF8 = 8. The 25 entries run from 0x87FF8 (entry 0) to 0x88010
// (entry 24); the words just outside, 0x87FF7 and 0x88011, read as 0.
constexpr int32_t kBottomLine = 0x88000;

// Turns a list of notes into the flag array that ArrangeForNotes takes. Order and duplicates are
// lost, and a note must lie in 0 to 255 because it indexes the array unchecked.
std::array<bool, 256> Used(std::initializer_list<int> notes) {
    std::array<bool, 256> used{};
    for (int note : notes)
        used[size_t(note)] = true;
    return used;
}

TEST(DrumKitTable, DefaultKitsAndLookups) {
    CDrumKitTable table;
    EXPECT_EQ(table.GetDrumNote(5, kBottomLine), 46);
    EXPECT_EQ(table.GetDrumNote(5, 0x87FF8), 36);
    EXPECT_EQ(table.GetDrumNote(5, 0x88010), 81);
    EXPECT_EQ(table.GetDrumNote(1, 0x87FF8), 0);
    EXPECT_EQ(table.GetDrumNote(1, kBottomLine + 4), 49); // the middle line
    EXPECT_EQ(table.GetDrumNote(5, 0x88011), 0);
    EXPECT_EQ(table.GetDrumNote(5, 0x87FF7), 0);
    EXPECT_EQ(table.FindDrumPosition(5, 38), 0x87FFE);
    // A miss looks different in each direction: a note the kit lacks gives -1, while an empty or
    // outside entry gives 0.
    EXPECT_EQ(table.FindDrumPosition(1, 38), -1);
    // Line counts wrap onto the five kits; none selects no kit.
    EXPECT_EQ(table.GetDrumNote(10, 0x87FF8), 36);
    // Six lines wrap to kit 1, whose entry 0 is empty, as seen above.
    EXPECT_EQ(table.GetDrumNote(6, 0x87FF8), 0);
    EXPECT_EQ(table.GetDrumNote(0, kBottomLine), 0);
    EXPECT_EQ(table.GetDrumNote(-4, kBottomLine), 0);
    EXPECT_EQ(table.FindDrumPosition(0, 46), -1);
}

TEST(DrumKitTable, FillDefaultKitOfUnknownTypeIsCleared) {
    CDrumKitTable::Kit kit;
    kit.fill(9);
    CDrumKitTable::FillDefaultKit(6, kit);
    EXPECT_EQ(kit, CDrumKitTable::Kit{});
    CDrumKitTable::FillDefaultKit(2, kit);
    EXPECT_EQ(kit[6], 38);
    EXPECT_EQ(kit[5], 0);
}

TEST(DrumKitTable, SetPlaceAndCompare) {
    CDrumKitTable table;
    CDrumKitTable other;
    EXPECT_EQ(table.Compare(other), 0);
    table.SetDrumNote(3, kBottomLine, 47);
    EXPECT_EQ(table.GetDrumNote(3, kBottomLine), 47);
    EXPECT_EQ(table.Compare(other), 1); // 47 > 46
    EXPECT_EQ(other.Compare(table), -1);
    EXPECT_FALSE(table == other);
    table.SetDrumNote(3, 0x88011, 50); // outside the kit: nothing changes
    table.SetDrumNote(0, kBottomLine, 50);
    table.FillAllDefaultKits();
    EXPECT_TRUE(table == other);

    // Placing a note the kit already holds swaps it with the target entry.
    table.PlaceDrumNote(5, 0, 81); // 81 stood at entry 24, 36 at entry 0
    EXPECT_EQ(table.GetDrumNote(5, 0x87FF8), 81);
    EXPECT_EQ(table.GetDrumNote(5, 0x88010), 36);
    table.PlaceDrumNote(1, 12, 99); // a note the kit lacks replaces the entry
    EXPECT_EQ(table.GetDrumNote(1, kBottomLine + 4), 99);
    EXPECT_EQ(table.FindDrumPosition(1, 49), -1);
}

TEST(DrumKitTable, StreamForm) {
    CDrumKitTable table;
    table.SetDrumNote(2, kBottomLine, 77);
    CZudWriter writer;
    table.Write(writer);
    // Five kits of 25 bytes with no count before them, so entry j of kit k stands at byte (k - 1)
    // * 25 + j.
    ASSERT_EQ(writer.Size(), 125u);
    // Kit 1 entry 0 first, kit 5 entry 24 last.
    EXPECT_EQ(writer.Data()[8], 46);
    EXPECT_EQ(writer.Data()[25 + 8], 77);
    EXPECT_EQ(writer.Data()[124], 81);

    CZudReader reader(writer, nullptr);
    CDrumKitTable read;
    read.Read(reader);
    EXPECT_TRUE(read == table);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(DrumKitTable, Version575StreamFillsOnlyKitFive) {
    CZudWriter writer;
    writer.WriteU32(CZudWriter::kMagic);
    writer.WriteU16(575);
    for (int j = 0; j < 25; ++j)
        writer.WriteU8(uint8_t(100 + j));
    // A marker behind the single kit: reading it back next shows that the 575 form consumes
    // exactly 25 bytes.
    writer.WriteU8(0xEE);
    CZudReader reader(writer, nullptr);
    reader.ReadHeader();
    CDrumKitTable table;
    table.Read(reader);
    EXPECT_EQ(reader.ReadU8(), 0xEE);
    CDrumKitTable defaults;
    for (int lines = 1; lines <= 4; ++lines)
        EXPECT_EQ(table.GetKits()[size_t(lines - 1)], defaults.GetKits()[size_t(lines - 1)]);
    for (int j = 0; j < 25; ++j)
        EXPECT_EQ(table.GetDrumNote(5, 0x87FF8 + j), 100 + j);
}

TEST(DrumKitTable, ArrangeForNotes) {
    {
        CDrumKitTable table;
        EXPECT_EQ(table.ArrangeForNotes(Used({36, 38})), 2);
        const auto& kit = table.GetKits()[1];
        EXPECT_EQ(kit[10], 36);
        EXPECT_EQ(kit[14], 38);
        EXPECT_EQ(kit[6], 53); // where 38 stood, now the former note of entry 14
        EXPECT_EQ(table.FindDrumPosition(2, 45), -1);
    }
    // The number of used notes picks the kit: one note gives one line, two or six give two lines,
    // three to five give three. The notes fill the listed entries in ascending order, and six
    // notes leave the middle entry 12 out.
    struct SCase {
        std::vector<int> notes;
        int lines;
        std::vector<int> entries;
    } cases[] = {
        {{49}, 1, {12}},
        {{36, 38, 42}, 3, {10, 12, 14}},
        {{36, 38, 42, 46}, 3, {10, 11, 12, 14}},
        {{36, 38, 42, 46, 49}, 3, {10, 11, 12, 13, 14}},
        {{36, 38, 42, 46, 49, 51}, 2, {9, 10, 11, 13, 14, 15}},
    };
    for (const auto& c : cases) {
        CDrumKitTable table;
        std::array<bool, 256> used{};
        for (int note : c.notes)
            used[size_t(note)] = true;
        EXPECT_EQ(table.ArrangeForNotes(used), c.lines);
        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ(table.GetKits()[size_t(c.lines - 1)][size_t(c.entries[i])], c.notes[i])
                << c.notes.size();
    }
}

TEST(DrumKitTable, ArrangeManyNotesGoesIntoKitFiveNearTheMiddle) {
    CDrumKitTable table;
    // An empty set also answers 5 and changes nothing, so the next call still starts from the
    // default kits.
    EXPECT_EQ(table.ArrangeForNotes(Used({})), 5);
    EXPECT_TRUE(table == CDrumKitTable());

    // 49 (entry 12) and 51 (entry 13) are in kit 5 and used, so the two new notes take entries 11 and 14.
    EXPECT_EQ(table.ArrangeForNotes(Used({1, 2, 49, 51, 35, 37, 38})), 5);
    const auto& kit = table.GetKits()[4];
    EXPECT_EQ(kit[12], 49);
    EXPECT_EQ(kit[13], 51);
    EXPECT_EQ(kit[11], 1);
    EXPECT_EQ(kit[14], 2);
    EXPECT_EQ(kit[4], 35); // already present notes stay where they are
}

TEST(DrumKitTable, ArrangeDropsNotesWithoutAFreeEntry) {
    // Every note of kit 5 used and more besides: entries 0 and 24 are never candidates, the rest are taken.
    std::array<bool, 256> used{};
    CDrumKitTable table;
    for (uint8_t note : table.GetKits()[4])
        used[note] = true;
    // Note 100 is the one used note that kit 5 lacks. It finds no entry to take and is dropped,
    // since no used note gives up its place.
    used[100] = true;
    EXPECT_EQ(table.ArrangeForNotes(used), 5);
    EXPECT_EQ(table.FindDrumPosition(5, 100), -1);
    EXPECT_TRUE(table == CDrumKitTable());
}

} // namespace
