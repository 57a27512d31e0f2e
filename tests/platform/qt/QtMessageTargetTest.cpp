/*
 * Checks that messages posted from another thread reach the handler in order on the thread that
 * turns the event loop, and that a timer can be killed from its own handler. Each test installs a
 * handler that records into local variables, triggers it, and turns the loop until those variables
 * reach the expected value.
 */
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/qt/QtMessageTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Lets the event loop run until the condition holds (bounded, so a fault fails instead of hanging).
template <typename Condition> bool ProcessUntil(Condition condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < 5000) {
        // The 10 ms caps one pass, so the condition and the five-second limit are looked at
        // between passes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

TEST(QtMessageTarget, MessagesPostedFromAnotherThreadArriveInOrderOnTheUiThread) {
    CQtMessageTarget target;
    std::vector<uint32_t> received;
    std::vector<std::thread::id> threads;
    target.SetMessageHandler([&](uint32_t message, uintptr_t, intptr_t) {
        received.push_back(message);
        threads.push_back(std::this_thread::get_id());
        if (message == 3) {
            throw std::runtime_error("a faulty handler"); // caught: the next messages still arrive
        }
    });
    const auto uiThread = std::this_thread::get_id();
    std::thread poster([&] {
        for (uint32_t i = 0; i < 200; ++i) {
            target.PostMessage(i, 0, 0);
        }
    });
    // Joined before the loop turns, so PostMessage must return without waiting for the handler.
    poster.join();
    ASSERT_TRUE(ProcessUntil([&] { return received.size() == 200; }));
    for (uint32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(received[i], i);
    }
    for (const std::thread::id& thread : threads) {
        ASSERT_EQ(thread, uiThread);
    }
}

TEST(QtMessageTarget, TimersRepeatByIdUntilKilled) {
    CQtMessageTarget target;
    int fired = 0;
    target.SetTimerHandler([&](uint32_t id) {
        EXPECT_EQ(id, 22u);
        if (++fired == 3) {
            target.KillTimer(22);
        }
    });
    target.SetTimer(22, 1);
    ASSERT_TRUE(ProcessUntil([&] { return fired >= 3; }));
    // The third call killed the timer; a tick still pending would raise the count to 4 here.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(fired, 3);
}

} // namespace
