#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

// The engine's time and the context that runs its timed work. The engine hands the clock one function that
// does whatever is due at a time and answers when it wants to run next (kNever: only when woken).
class IEngineClock {
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    using RunFunction = std::function<int64_t(int64_t nowUs)>;

    virtual ~IEngineClock() = default;
    // Microseconds since the clock's origin; any thread.
    virtual int64_t Now() const = 0;
    // Begins calling run (replacing a former one); it first runs when woken.
    virtual void Start(RunFunction run) = 0;
    // Any thread: run as soon as possible.
    virtual void Wake() = 0;
    // After it returns, run is never called again.
    virtual void Stop() = 0;
};

// The program's clock: a play thread sleeping until the next due time or until woken.
class CSteadyEngineClock final : public IEngineClock {
public:
    CSteadyEngineClock();
    ~CSteadyEngineClock() override;

    int64_t Now() const override;
    void Start(RunFunction run) override;
    void Wake() override;
    void Stop() override;

private:
    void ThreadMain();

    const std::chrono::steady_clock::time_point m_origin;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    RunFunction m_run;
    std::thread m_thread;
    bool m_woken = false;
    bool m_stopping = false;
};

// The clock of tests and renderers: time moves only when the owner advances it, and everything due on the
// way runs on the owner's thread, in time order, with Now () set to its due time.
class CVirtualEngineClock final : public IEngineClock {
public:
    int64_t Now() const override;
    void Start(RunFunction run) override;
    void Wake() override;
    void Stop() override;

    // Runs what is due up to now + microseconds (AdvanceBy (0) runs what is due now), then sets the time.
    void AdvanceBy(int64_t microseconds);
    void AdvanceToUs(int64_t timeUs);

    // Told each span the time moves through, before the work due at its end runs (a renderer that must keep
    // pace with the clock, such as the built-in synthesizer on a capture sink); called on the advancing
    // thread.
    using AdvanceListener = std::function<void(int64_t fromUs, int64_t toUs)>;
    void SetAdvanceListener(AdvanceListener listener);

private:
    void MoveTo(int64_t timeUs);

    mutable std::mutex m_mutex;
    RunFunction m_run;
    AdvanceListener m_listener;
    int64_t m_now = 0;
    int64_t m_nextDue = kNever;
    bool m_running = false;
};
