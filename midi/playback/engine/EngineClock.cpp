#include "midi/playback/engine/EngineClock.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/Log.h"

#include <pthread.h>
#include <sched.h>

namespace {
// Low among real-time priorities: above every normal thread, below the system's own real-time work.
constexpr int kPlayThreadPriority = 10;
} // namespace

// --- CSteadyEngineClock ---

CSteadyEngineClock::CSteadyEngineClock() : m_origin(std::chrono::steady_clock::now()) {}

CSteadyEngineClock::~CSteadyEngineClock() {
    Stop();
}

int64_t CSteadyEngineClock::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_origin)
        .count();
}

void CSteadyEngineClock::Start(RunFunction run) {
    Stop();
    std::lock_guard lock(m_mutex);
    m_run = std::move(run);
    m_stopping = false;
    m_woken = false;
    m_thread = std::thread([this] { ThreadMain(); });
}

void CSteadyEngineClock::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_one();
}

void CSteadyEngineClock::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    m_run = nullptr;
}

void CSteadyEngineClock::ThreadMain() {
    // The play thread asks for a real-time priority, as players of MIDI do, so that a busy machine delays its
    // sends as little as it can; where the system refuses, it runs at the normal priority.
    sched_param priority{};
    priority.sched_priority = std::min(kPlayThreadPriority, sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

    int64_t nextDue = kNever;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (nextDue == kNever) {
            m_wake.wait(lock, [this] { return m_woken || m_stopping; });
        } else {
            const auto due = m_origin + std::chrono::microseconds(nextDue);
            m_wake.wait_until(lock, due, [this] { return m_woken || m_stopping; });
        }
        if (m_stopping) {
            return;
        }
        m_woken = false;
        RunFunction run = m_run;
        lock.unlock();
        try {
            nextDue = run ? run(Now()) : kNever;
        } catch (const std::exception& e) {
            // The play thread never dies of a fault in the timed work; it waits to be woken again.
            WriteLog(std::string("engine play thread: ") + e.what());
            nextDue = kNever;
        } catch (...) {
            nextDue = kNever;
        }
        lock.lock();
    }
}

// --- CVirtualEngineClock ---

int64_t CVirtualEngineClock::Now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void CVirtualEngineClock::Start(RunFunction run) {
    std::lock_guard lock(m_mutex);
    m_run = std::move(run);
    m_nextDue = kNever;
}

void CVirtualEngineClock::Wake() {
    std::lock_guard lock(m_mutex);
    m_nextDue = std::min(m_nextDue, m_now);
}

void CVirtualEngineClock::Stop() {
    std::lock_guard lock(m_mutex);
    m_run = nullptr;
    m_nextDue = kNever;
}

void CVirtualEngineClock::AdvanceBy(int64_t microseconds) {
    int64_t target = 0;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + std::max<int64_t>(microseconds, 0);
    }
    AdvanceToUs(target);
}

void CVirtualEngineClock::SetAdvanceListener(AdvanceListener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void CVirtualEngineClock::MoveTo(int64_t timeUs) {
    AdvanceListener listener;
    int64_t from = 0;
    {
        std::lock_guard lock(m_mutex);
        if (timeUs <= m_now) {
            return;
        }
        from = m_now;
        listener = m_listener;
    }
    if (listener) {
        listener(from, timeUs);
    }
    std::lock_guard lock(m_mutex);
    m_now = std::max(m_now, timeUs);
}

void CVirtualEngineClock::AdvanceToUs(int64_t timeUs) {
    for (;;) {
        RunFunction run;
        int64_t due = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!m_run || m_nextDue > timeUs) {
                due = -1;
            } else {
                due = std::max(m_now, m_nextDue);
            }
        }
        if (due < 0) {
            MoveTo(timeUs);
            return;
        }
        MoveTo(due);
        {
            std::lock_guard lock(m_mutex);
            m_nextDue = kNever;
            run = m_run;
        }
        if (!run) {
            continue;
        }
        const int64_t next = run(due);
        std::lock_guard lock(m_mutex);
        m_nextDue = std::min(m_nextDue, std::max(next, due));
        if (m_nextDue == due && next == due) {
            // Work that asks to run again at the same instant would never let time move on.
            m_nextDue = due + 1;
        }
    }
}
