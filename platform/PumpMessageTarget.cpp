#include "platform/PumpMessageTarget.h"

#include <algorithm>

void CPumpMessageTarget::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
}

size_t CPumpMessageTarget::GetPostedCount() const {
    std::lock_guard lock(m_mutex);
    return m_posted.size();
}

size_t CPumpMessageTarget::DeliverPosted() {
    size_t delivered = 0;
    for (;;) {
        SPosted posted;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty()) {
                return delivered;
            }
            posted = m_posted.front();
            m_posted.pop_front();
        }
        Deliver(posted.message, posted.wParam, posted.lParam);
        ++delivered;
    }
}

void CPumpMessageTarget::SetTimer(uint32_t timerId, uint32_t milliseconds) {
    // A period of 0 still waits one step of the virtual time, as a window timer never fires at once.
    const uint32_t period = std::max<uint32_t>(milliseconds, 1);
    m_timers[timerId] = {period, m_now + period};
}

void CPumpMessageTarget::KillTimer(uint32_t timerId) {
    m_timers.erase(timerId);
}

bool CPumpMessageTarget::IsTimerSet(uint32_t timerId) const {
    return m_timers.count(timerId) != 0;
}

void CPumpMessageTarget::AdvanceTime(uint64_t milliseconds) {
    const uint64_t end = m_now + milliseconds;
    for (;;) {
        // The earliest due timer; a handler may set or kill timers, so it is looked up afresh each time.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == m_timers.end()) {
            break;
        }
        const uint32_t id = next->first;
        m_now = next->second.due;
        next->second.due += next->second.period;
        DeliverTimer(id);
    }
    m_now = end;
}
