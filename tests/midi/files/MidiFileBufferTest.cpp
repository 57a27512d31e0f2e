// The standard MIDI file buffer: its growth rule, variable-length quantities, big-endian words and reads
// that never leave the bytes in use.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "midi/files/MidiFileBuffer.h"
#include "platform/StringTable.h"

namespace {

std::vector<uint8_t> Bytes(const CMidiFileBuffer& buffer) {
    const uint8_t* data = buffer.GetData();
    return data ? std::vector<uint8_t>(data, data + buffer.GetLength()) : std::vector<uint8_t>{};
}

TEST(MidiFileBuffer, WritesVariableLengthQuantitiesAndReadsThemBack) {
    const struct {
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {0x00}},
                 {0x40, {0x40}},
                 {0x7F, {0x7F}},
                 {0x80, {0x81, 0x00}},
                 {0x2000, {0xC0, 0x00}},
                 {0x3FFF, {0xFF, 0x7F}},
                 {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
                 {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CMidiFileBuffer buffer;
        ASSERT_TRUE(buffer.WriteVarLen(c.value));
        EXPECT_EQ(Bytes(buffer), c.bytes);
        buffer.SetCursor(0);
        bool complete = false;
        EXPECT_EQ(buffer.ReadVarLen(&complete), c.value);
        EXPECT_TRUE(complete);
        EXPECT_EQ(buffer.GetRemaining(), 0);
    }
    // A quantity cut off by the end of the data gives what was read and says so.
    const uint8_t cut[] = {0x81, 0x80};
    CMidiFileBuffer buffer(2, cut);
    bool complete = true;
    EXPECT_EQ(buffer.ReadVarLen(&complete), 0x80u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(buffer.GetCursor(), 2);
}

TEST(MidiFileBuffer, WritesBigEndianWordsAtTheCursor) {
    CMidiFileBuffer buffer;
    ASSERT_TRUE(buffer.WriteString("MThd"));
    ASSERT_TRUE(buffer.WriteBE32(6));
    ASSERT_TRUE(buffer.WriteBE16(1));
    ASSERT_TRUE(buffer.WriteBE16(0x01E0));
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0x01, 0xE0}));
    // Writing after moving back overwrites in place.
    buffer.SetCursor(8);
    ASSERT_TRUE(buffer.WriteBE16(0));
    EXPECT_EQ(buffer.GetLength(), 12);
    EXPECT_EQ(Bytes(buffer)[9], 0);
}

TEST(MidiFileBuffer, ReadsStopAtTheEndWithoutMoving) {
    const uint8_t bytes[] = {'a', 'b', 'c'};
    CMidiFileBuffer buffer(3, bytes);
    uint8_t target[4] = {};
    EXPECT_FALSE(buffer.ReadBytes(4, target));
    EXPECT_FALSE(buffer.ReadBytes(-1, target));
    EXPECT_EQ(buffer.GetCursor(), 0);
    EXPECT_EQ(buffer.ReadString(4), "");
    EXPECT_EQ(buffer.ReadString(0), "");
    EXPECT_EQ(buffer.GetCursor(), 0);
    EXPECT_EQ(buffer.ReadString(2), "ab");
    EXPECT_TRUE(buffer.ReadBytes(1, target));
    EXPECT_EQ(target[0], 'c');
    EXPECT_FALSE(buffer.ReadBytes(1, target));
    // The cursor never leaves the bytes in use.
    buffer.SetCursor(100);
    EXPECT_EQ(buffer.GetCursor(), 3);
    buffer.SetCursor(-5);
    EXPECT_EQ(buffer.GetCursor(), 0);
    // A buffer made from nothing holds nothing.
    CMidiFileBuffer empty(-3, bytes);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(MidiFileBuffer, GrowsByDoublingAndShrinksWhenBelowHalf) {
    CMidiFileBuffer buffer;
    ASSERT_TRUE(buffer.Resize(10));
    EXPECT_EQ(buffer.GetCapacity(), 10);
    // Growth within twice the capacity doubles it; beyond that it takes exactly what is asked.
    ASSERT_TRUE(buffer.Resize(15));
    EXPECT_EQ(buffer.GetCapacity(), 20);
    ASSERT_TRUE(buffer.Resize(50));
    EXPECT_EQ(buffer.GetCapacity(), 50);
    // At least half of the capacity: only the length changes.
    buffer.SetCursor(40);
    ASSERT_TRUE(buffer.Resize(25));
    EXPECT_EQ(buffer.GetCapacity(), 50);
    EXPECT_EQ(buffer.GetLength(), 25);
    EXPECT_EQ(buffer.GetCursor(), 25);
    // Below half: a block of exactly that size, the bytes that fit kept.
    buffer.SetCursor(0);
    ASSERT_TRUE(buffer.WriteString("xyz"));
    ASSERT_TRUE(buffer.Resize(2));
    EXPECT_EQ(buffer.GetCapacity(), 2);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_EQ(buffer.GetCursor(), 2);
    // Reserve grows the length so that the bytes after the cursor fit.
    ASSERT_TRUE(buffer.Reserve(3));
    EXPECT_EQ(buffer.GetLength(), 5);
    ASSERT_TRUE(buffer.Resize(0));
    EXPECT_EQ(buffer.GetLength(), 0);
    EXPECT_EQ(buffer.GetCapacity(), 0);
    EXPECT_EQ(buffer.GetCursor(), 0);
}

TEST(MidiFileBuffer, SetErrorKeepsTheTextAndAnswersFalse) {
    CMidiFileBuffer buffer("song.mid");
    EXPECT_EQ(buffer.GetPath(), "song.mid");
    EXPECT_EQ(buffer.GetErrorText(), "");
    EXPECT_FALSE(buffer.SetError(20516));
    EXPECT_EQ(buffer.GetErrorText(), LoadString(20516));
    EXPECT_EQ(buffer.GetErrorText(), "# Tempo");
}

} // namespace
