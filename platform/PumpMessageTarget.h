#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "platform/MessageTarget.h"

// The message target of tests and of runs without a user interface: posted messages wait in a queue until the
// owner's thread calls DeliverPosted, and timers run on a virtual time that the owner advances.
class CPumpMessageTarget final : public CMessageTarget {
public:
    struct SPosted {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };

    // Any thread.
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    size_t GetPostedCount() const;

    // Delivers the waiting messages in the order posted, including those posted while delivering, on the
    // calling thread; answers how many were delivered.
    size_t DeliverPosted();

    void SetTimer(uint32_t timerId, uint32_t milliseconds) override;
    void KillTimer(uint32_t timerId) override;
    bool IsTimerSet(uint32_t timerId) const;

    // Moves the virtual time on by the given milliseconds, delivering every timer expiry that falls due on
    // the way in time order (timers with one due time in the order of their ids).
    void AdvanceTime(uint64_t milliseconds);
    uint64_t GetTime() const { return m_now; }

private:
    struct STimer {
        uint32_t period = 1;
        uint64_t due = 0;
    };

    mutable std::mutex m_mutex;
    std::deque<SPosted> m_posted;
    std::map<uint32_t, STimer> m_timers;
    uint64_t m_now = 0;
};
