#include <thread>
#include <vector>

#include "platform/MessageTarget.h"
#include "platform/PumpMessageTarget.h"

#include <gtest/gtest.h>

namespace {

TEST(PumpMessageTarget, PostedMessagesArriveInOrderOnTheDeliveringThread) {
    CPumpMessageTarget target;
    std::vector<uint32_t> received;
    std::thread::id deliveredOn;
    target.SetMessageHandler([&](uint32_t message, uintptr_t wParam, intptr_t) {
        received.push_back(message);
        deliveredOn = std::this_thread::get_id();
        // Only message 50 carries this value. The other 49 are already waiting, so the extra 99
        // comes last, as number 101.
        if (wParam == 1) {
            target.PostMessage(99, 0, 0); // posted while delivering: delivered in the same pass
        }
    });
    std::thread poster([&] {
        for (uint32_t i = 0; i < 100; ++i) {
            target.PostMessage(i, i == 50 ? 1 : 0, 0);
        }
    });
    // All messages are queued once the poster has ended, so delivery below starts from a full
    // queue.
    poster.join();
    EXPECT_TRUE(received.empty()) << "nothing is delivered before DeliverPosted";
    EXPECT_EQ(target.DeliverPosted(), 101u);
    ASSERT_EQ(received.size(), 101u);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(received[i], i);
    }
    EXPECT_EQ(received[100], 99u);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    target.SendMessage(7, 0, 0);
    EXPECT_EQ(received.back(), 7u) << "sent messages are delivered at once";
}

TEST(PumpMessageTarget, TimersFireOnTheVirtualTimeByIdUntilKilled) {
    CPumpMessageTarget target;
    std::vector<std::pair<uint64_t, uint32_t>> fired;
    target.SetTimerHandler([&](uint32_t id) {
        fired.emplace_back(target.GetTime(), id);
        if (id == 22) {
            target.KillTimer(22); // a one-shot, as the preview timer is used
        }
    });
    target.SetTimer(22, 250);
    target.SetTimer(5, 100);
    target.AdvanceTime(99);
    EXPECT_TRUE(fired.empty());
    // The time is now 99 + 301 = 400. Timer 5 fires at each multiple of 100 up to and including
    // that, and timer 22 once at 250.
    target.AdvanceTime(301);
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {
        {100, 5}, {200, 5}, {250, 22}, {300, 5}, {400, 5}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(target.IsTimerSet(22));

    target.SetTimer(5, 1000); // setting a running id restarts it with the new period
    fired.clear();
    // The new period counts from 400, so the timer is next due at 1400, one unit later than this.
    target.AdvanceTime(999);
    EXPECT_TRUE(fired.empty());
}

TEST(MessageTarget, CreateMessageTargetUsesTheInstalledFactoryElseAPump) {
    EXPECT_NE(dynamic_cast<CPumpMessageTarget*>(CreateMessageTarget().get()), nullptr);
    int made = 0;
    SetMessageTargetFactory([&made] {
        ++made;
        return std::make_unique<CPumpMessageTarget>();
    });
    CreateMessageTarget();
    EXPECT_EQ(made, 1);
    // The factory is global and refers to a local of this test, so it is removed before the test
    // ends.
    SetMessageTargetFactory(nullptr);
}

} // namespace
