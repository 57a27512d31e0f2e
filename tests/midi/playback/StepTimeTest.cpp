/*
 * Checks the two helpers behind step-time entry: one turns a command number into a note length,
 * the other turns a move command, a system, its repeat number and a position into a target tick.
 * Both are plain calls on tables of cases, and the systems come from the shared model fixture.
 */
#include <gtest/gtest.h>

#include "MidiModelFixture.h"
#include "midi/playback/MidiRecorder.h"

namespace {

// Systems of the fixture at 120 ticks per quarter: 4/4 at 0, 4/4 at 480, 3/4 at 960 and a 6/8 of two bars at
// 1320 (beats of an eighth) ending at 2040.
class StepTimeTest : public MidiModelTest {};

TEST_F(StepTimeTest, LengthCommandsGiveTheirQuartersAndDivisors) {
    struct SCase {
        uint32_t command;
        int32_t quarters, divisor;
    };
    // A length is quarters over divisor: command 310 gives 2/3 of a quarter, 80 ticks at 120 per
    // quarter, and 314 gives 3/2, 180 ticks.
    const SCase cases[] = {{310, 2, 3}, {311, 2, 6}, {312, 2, 12}, {313, 3, 1}, {314, 3, 2},
                           {315, 3, 4}, {316, 4, 1}, {317, 2, 1},  {318, 1, 1}, {319, 1, 2},
                           {320, 1, 4}, {321, 1, 8}, {322, 1, 16}};
    for (const SCase& c : cases) {
        int32_t quarters = 0, divisor = 0;
        ASSERT_TRUE(StepLengthOfCommand(c.command, quarters, divisor)) << c.command;
        EXPECT_EQ(quarters, c.quarters) << c.command;
        EXPECT_EQ(divisor, c.divisor) << c.command;
    }
    // 309 and 323 lie just outside the range. The 7 is a marker that shows a refused command
    // leaves the caller's value alone.
    int32_t quarters = 7, divisor = 7;
    EXPECT_FALSE(StepLengthOfCommand(309, quarters, divisor));
    EXPECT_FALSE(StepLengthOfCommand(323, quarters, divisor));
    EXPECT_EQ(quarters, 7);
}

TEST_F(StepTimeTest, MoveCommandsFollowBeatsSystemsAndRepeatsOfTheLastSystem) {
    CMidiSystem* last = part->GetSystem(3);
    // Taken from the system's own meter; 1320 is the tick where it starts.
    const int32_t lastBeat = (last->GetNumerator() - 1) * last->GetBeatLength() + 1320;
    struct SCase {
        const char* what;
        uint32_t command;
        int system, repeat;
        int32_t position, target;
    };
    // Positions run on through the repeats of the last system, 720 ticks each: 1320 + 2 * 720 + 60
    // is inside repeat 2, and the previous measure is the start of repeat 1, 2040. Off the beat,
    // the step back starts from the beat already begun: 730 lies after 720, so it lands on 600.
    const SCase cases[] = {
        // Previous measure from the middle of a system: the previous system's start, not the current one's.
        {"previous measure, mid-system", kStepCommandPreviousMeasure, 1, 0, 600, 0},
        {"previous measure, first system", kStepCommandPreviousMeasure, 0, 0, 240, 0},
        {"previous measure, in a repeat", kStepCommandPreviousMeasure, 3, 2, 1320 + 2 * 720 + 60, 1320 + 720},
        {"next measure", kStepCommandNextMeasure, 0, 0, 100, 480},
        {"next measure past the end", kStepCommandNextMeasure, 3, 0, 1400, 2040},
        {"previous beat", kStepCommandPreviousBeat, 1, 0, 600, 480},
        {"previous beat off the beat", kStepCommandPreviousBeat, 1, 0, 730, 600},
        {"previous beat at a system start", kStepCommandPreviousBeat, 2, 0, 960, 480 + 3 * 120},
        {"previous beat at the very start", kStepCommandPreviousBeat, 0, 0, 0, 0},
        {"previous beat at a repeat's start", kStepCommandPreviousBeat, 3, 1, 2040, lastBeat},
        {"next beat", kStepCommandNextBeat, 0, 0, 130, 240},
        {"next beat on a system's last beat", kStepCommandNextBeat, 2, 0, 960 + 240, 1320},
        // Next beat on the last beat of the last system: into a repetition of it.
        {"next beat on the last beat of all", kStepCommandNextBeat, 3, 0, lastBeat, 2040},
        {"a length command does not move", 318, 1, 0, 600, 600},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(StepCommandTarget(c.command, part->GetSystem(c.system), c.repeat, c.position), c.target)
            << c.what;
    // With no system there is no beat to move by, so the position comes back as given.
    EXPECT_EQ(StepCommandTarget(kStepCommandNextBeat, nullptr, 0, 77), 77);
}

} // namespace
