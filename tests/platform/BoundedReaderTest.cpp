/*
 * Checks a reader over a fixed byte array: integers in both byte orders, and what happens at the
 * end of the data. A read or skip that runs out still completes, with zeros for the missing bytes,
 * and a flag records the event until it is cleared.
 */
#include "platform/BoundedReader.h"

#include <gtest/gtest.h>

TEST(BoundedReader, ReadsBothByteOrders) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x78, 0x56, 0x34, 0x12};
    CBoundedReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.ReadU32BE(), 0x12345678u);
    EXPECT_EQ(reader.ReadU32LE(), 0x12345678u);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Overrun());
}

TEST(BoundedReader, ReadingPastTheEndYieldsZerosAndSetsOverrun) {
    const uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
    CBoundedReader reader(bytes, sizeof bytes);
    // Only three bytes exist, so the missing fourth becomes the lowest byte of the big-endian
    // value.
    EXPECT_EQ(reader.ReadU32BE(), 0xABCDEF00u);
    EXPECT_TRUE(reader.Overrun());
    EXPECT_EQ(reader.ReadU16LE(), 0u);

    uint8_t out[4] = {1, 1, 1, 1};
    CBoundedReader again(bytes, sizeof bytes);
    again.Skip(2);
    again.ReadBytes(out, 4);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_TRUE(again.Overrun());
}

TEST(BoundedReader, SeekAndSkipStopAtTheEnd) {
    const uint8_t bytes[] = {1, 2};
    CBoundedReader reader(bytes, sizeof bytes);
    EXPECT_TRUE(reader.CanRead(2));
    EXPECT_FALSE(reader.CanRead(3));
    reader.Skip(5);
    EXPECT_EQ(reader.Position(), 2u);
    EXPECT_TRUE(reader.Overrun());
    // Without this the flag from Skip(5) would still be set and the check after Seek(99) would
    // prove nothing.
    reader.ClearOverrun();
    reader.Seek(1);
    EXPECT_EQ(reader.ReadU8(), 2);
    reader.Seek(99);
    EXPECT_TRUE(reader.Overrun());

    CBoundedReader empty;
    EXPECT_EQ(empty.ReadU8(), 0);
    EXPECT_TRUE(empty.Overrun());
}
