// Key signatures on their own: naturals and widths against the previous key, accidental places, the
// accidental-in-force table, palette ids and the record.
#include "score/model/KeySignatureChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "score/model/ClefTables.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

constexpr uint8_t kSharps = CKeySignatureChunk::kSharps;
constexpr uint8_t kFlats = CKeySignatureChunk::kFlats;

// A key change: the previous key chained before the next one, as the staff chains them.
struct KeyChange {
    CKeySignatureChunk previous{1};
    CKeySignatureChunk next{2};
    // The links hold the addresses of the struct's own members, so a KeyChange must stay where it
    // was built: a copy would still point into the first one.
    KeyChange(int32_t previousCount, uint8_t previousKind, int32_t count, uint8_t kind) {
        previous.SetKey(previousCount, previousKind, 0);
        next.SetKey(count, kind, 0);
        previous.SetNext(&next);
        next.SetPrevious(&previous);
    }
};

// Takes the entries from "from" up to but not including "to": Row(1, false, 3, 5) is the fourth
// and fifth sharp for clef kind 1. Both bounds must lie within the row.
std::vector<uint16_t> Row(int32_t clefKind, bool flats, int from, int to) {
    const KeySignaturePositions& row = GetKeySignaturePositions(clefKind, flats);
    return std::vector<uint16_t>(row.begin() + from, row.begin() + to);
}

} // namespace

TEST(KeySignatureChunk, NaturalsAndWidthsAgainstThePreviousKey) {
    const int32_t w = 10;
    struct Case {
        int32_t previousCount;
        uint8_t previousKind;
        int32_t count;
        uint8_t kind;
        int32_t naturals;
        int32_t relativeWidth;
    };
    // The relative width is (naturals + accidentals) * w plus half a w: going from 5 sharps to 3
    // gives (2 + 3) * 10 + 5 = 55. An unchanged key is the exception and takes 0.
    const Case cases[] = {
        {5, kSharps, 3, kSharps, 2, 5 * w + w / 2}, // two sharps cancelled
        {3, kSharps, 2, kFlats, 3, 5 * w + w / 2},  // every sharp cancelled
        {4, kFlats, 0, kFlats, 4, 4 * w + w / 2},   // back to C major
        {2, kSharps, 4, kSharps, 0, 4 * w + w / 2}, // more sharps: nothing to cancel
        {2, kFlats, 2, kFlats, 0, 0},               // the same key: nothing changes
    };
    for (const Case& c : cases) {
        KeyChange change(c.previousCount, c.previousKind, c.count, c.kind);
        EXPECT_EQ(change.next.GetNaturalCount(), c.naturals) << c.previousCount << " -> " << c.count;
        EXPECT_EQ(change.next.GetWidth(w, true), c.relativeWidth) << c.previousCount << " -> " << c.count;
        // At the start of a line only the own accidentals count.
        EXPECT_EQ(change.next.GetWidth(w, false), c.count * w + w / 2);
    }
    // With no previous key chained there is nothing to cancel.
    CKeySignatureChunk first(3);
    first.SetKey(3, kSharps, 0);
    EXPECT_EQ(first.GetNaturalCount(), 0);
}

TEST(KeySignatureChunk, NaturalsStandWhereTheCancelledAccidentalsStood) {
    KeyChange fewerSharps(5, kSharps, 3, kSharps);
    EXPECT_EQ(fewerSharps.next.GetNaturalPositions(1), Row(1, false, 3, 5));
    EXPECT_EQ(fewerSharps.next.GetAccidentalPositions(1), Row(1, false, 0, 3));

    // A change of kind cancels all three sharps, so the naturals use the sharp row and the new
    // accidentals the flat row.
    KeyChange sharpsToFlats(3, kSharps, 2, kFlats);
    EXPECT_EQ(sharpsToFlats.next.GetNaturalPositions(2), Row(2, false, 0, 3));
    EXPECT_EQ(sharpsToFlats.next.GetAccidentalPositions(2), Row(2, true, 0, 2));

    // Percussion and tablature staves show no key; unknown clef kinds place it as a treble clef would.
    EXPECT_TRUE(sharpsToFlats.next.GetAccidentalPositions(10).empty());
    EXPECT_TRUE(sharpsToFlats.next.GetNaturalPositions(11).empty());
    EXPECT_EQ(sharpsToFlats.next.GetAccidentalPositions(0), Row(1, true, 0, 2));
}

TEST(KeySignatureChunk, TwoFlatsFillTwentyTwoEntries) {
    CKeySignatureChunk key(1);
    key.SetKey(2, kFlats, 0);
    // The table must start at zero, as only the altered letters are written. Its 77 entries are 11
    // octaves of 7 letters, and each flat fills one per octave: 2 * 11 = 22.
    AccidentalTable table{};
    key.ApplyToAccidentalTable(table);
    EXPECT_EQ(std::count(table.begin(), table.end(), -1), 22);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), 77 - 22);
    for (int octave = 0; octave < 11; ++octave) {
        EXPECT_EQ(table[size_t(AccidentalTableIndex(octave, 6))], -1); // B
        EXPECT_EQ(table[size_t(AccidentalTableIndex(octave, 2))], -1); // E
    }

    CKeySignatureChunk sharps(2);
    sharps.SetKey(1, kSharps, 0);
    AccidentalTable sharpTable{};
    sharps.ApplyToAccidentalTable(sharpTable);
    // 38 is 5 * 7 + 3, and letter 3, counted from C as 0, is F.
    EXPECT_EQ(GetAccidentalInForce(sharpTable, 38), 1); // F4
    EXPECT_EQ(std::count(sharpTable.begin(), sharpTable.end(), 1), 11);
}

TEST(KeySignatureChunk, PaletteCommands) {
    struct Case {
        int32_t count;
        uint8_t kind;
        uint32_t command;
    };
    // 16482 stands for no accidentals; n sharps give 16482 + n and n flats 16489 + n, so three
    // flats are 16492. Kind 0 counts as sharps, and a count of 9 falls back to 16482 instead of
    // being cut to 7.
    for (Case c : {Case{0, kFlats, 16482}, Case{0, kSharps, 16482}, Case{3, kFlats, 16492},
                   Case{1, kFlats, 16490}, Case{7, kFlats, 16496}, Case{1, kSharps, 16483},
                   Case{7, kSharps, 16489}, Case{2, 0, 16484}, Case{9, kSharps, 16482}}) {
        CKeySignatureChunk key(1);
        key.SetKey(c.count, c.kind, 0);
        EXPECT_EQ(key.GetPaletteCommandId(), c.command) << c.count << "/" << int(c.kind);
    }
    CKeySignatureChunk key(1);
    // 16496 is the last id of the range, that of seven flats, and 16497 lies one past it.
    EXPECT_TRUE(key.MatchesCommand(nullptr, 0x10, 16496, 0));
    EXPECT_TRUE(key.MatchesCommand(nullptr, 0x100000, 0, 0));
    EXPECT_FALSE(key.MatchesCommand(nullptr, 0x10, 16497, 0));
    EXPECT_FALSE(key.MatchesCommand(nullptr, 0x40, 16447, 0));
}

TEST(KeySignatureChunk, RecordAndDamagedCounts) {
    CKeySignatureChunk key(4);
    key.SetKey(3, kFlats, 1);
    key.SetHidden(true);
    CZudWriter writer;
    // Only the body is written, without a record header: a flag byte in which 0x20 means hidden,
    // the count, then a 1 each for the kind and the mode.
    key.WriteBody(writer, false);
    EXPECT_EQ(std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size()),
              (std::vector<uint8_t>{0x20, 3, 1, 1}));

    // A count above 7 from a file is kept and written back as it was, but every computation reads 7.
    CZudWriter damaged;
    for (uint8_t byte : {uint8_t(0x80), uint8_t(200), uint8_t(5), uint8_t(0)})
        damaged.WriteU8(byte);
    CZudReader reader(damaged, nullptr);
    CKeySignatureChunk read(5);
    read.Read(reader);
    EXPECT_EQ(read.GetCount(), 200);
    EXPECT_EQ(read.GetMode(), 1);
    EXPECT_FALSE(read.IsHidden());
    EXPECT_EQ(read.GetEffectiveCount(), 7);
    EXPECT_EQ(read.GetSignedKey(), 7);
    EXPECT_EQ(read.GetWidth(10, false), 75);
    EXPECT_EQ(read.GetAccidentalPositions(1).size(), 7u);
    AccidentalTable table{};
    read.ApplyToAccidentalTable(table);
    EXPECT_EQ(std::count(table.begin(), table.end(), 1), 77);
    CZudWriter back;
    read.WriteBody(back, false);
    EXPECT_EQ(back.Data()[1], 200);

    CKeySignatureChunk previous(6);
    previous.SetKey(9, kSharps, 0);
    read.SetPrevious(&previous);
    read.SetKey(2, kSharps, 0);
    // The previous count of 9 is read as 7 here too, so going to 2 sharps cancels 7 - 2 = 5.
    EXPECT_EQ(read.GetNaturalCount(), 5);
    EXPECT_EQ(read.GetNaturalPositions(1).size(), 5u);
    // "previous" is declared after "read" and so destroyed first; unlinking keeps "read" from
    // pointing at a dead object.
    read.SetPrevious(nullptr);
}
