/*
 * Checks with a table of cases that the word builders put each field at its bit position and cut
 * wide or negative values to the field's width.
 */
#include "midi/playback/TimerLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(TimerWords, BuildersPackTheirFieldsAndMaskNegativeValues) {
    struct SCase {
        uint32_t word;
        uint32_t expected;
    };
    // For example, -3 in a 12-bit field keeps 0xFFD, and device 0x85 with channel 2 keeps the low
    // nibble 5, giving 0x52.
    const SCase cases[] = {
        {MakeWord12x12(0x82, uint32_t(-1), 12), 0x82FFF00Cu},
        {MakeWord12x12(0x82, 0xFFF, uint32_t(-3)), 0x82FFFFFDu},
        {MakeWordDev16(0x83, 0, 0xFFFF), 0x8300FFFFu},
        {MakeWordDev16(0x84, 0, 0x8000), 0x84008000u},
        {MakeWordDev16(0x85, 0, 100), 0x85000064u},
        {MakeWordDevChan(0x97, 3, 9, 0), 0x97039000u},
        {MakeWordDevChan(0x81, 0x80 | 2, 0x1F, 0x1080), 0x8102F080u},
        {MakeWord24(0x89, 500000), 0x8907A120u},
        {MakeWord24(0x89, 0x1FFFFFF), 0x89FFFFFFu},
        {MakeWordShift8(0x91, 6), 0x91000600u},
        {MakeDeviceChannel(1, 0x13), 0x13u},
        {MakeDeviceChannel(0x85, 2), 0x52u},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.word, c.expected) << std::hex << c.expected;
    }
}

} // namespace
