/*
 * Runs a long operation on a worker and turns its nested step counts into a bar position, time
 * estimates and a status line. The worker changes the phase state under the dialog's mutex, while
 * the showing thread takes snapshots through Tick until one reports done. The worker thread is
 * then joined and the queued actions run on the calling thread. In the multithreaded variant plain
 * dialogs serve as trackers, whose positions are summed with the finished units.
 */
#include "platform/ProgressDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"

namespace {

std::atomic<bool> g_quiet{false};
// Now() calls the installed clock with this mutex held, so a clock must not call Now() or
// SetClock() itself.
std::mutex g_clockMutex;
CProgressDlg::Clock g_clock;
std::atomic<IProgressWindowFactory*> g_factory{nullptr};

} // namespace

// Elapsed time counts from construction, not from the start of the worker, unless RestartClock is
// called.
CProgressDlg::CProgressDlg() : m_startTick(Now()) {
    ResetPhases();
}

CProgressDlg::CProgressDlg(WorkerFunction worker, void* argument)
    : m_startTick(Now()), m_worker(std::move(worker)), m_argument(argument) {
    ResetPhases();
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::SetQuietMode(bool quiet) {
    g_quiet = quiet;
}
bool CProgressDlg::IsQuietMode() {
    return g_quiet.load();
}

void CProgressDlg::SetClock(Clock clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

uint32_t CProgressDlg::Now() {
    {
        std::lock_guard lock(g_clockMutex);
        if (g_clock)
            return g_clock();
    }
    // The 32-bit value wraps after about 49.7 days. Callers subtract two readings as unsigned
    // numbers, which stays right across one wrap.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void CProgressDlg::SetWindowFactory(IProgressWindowFactory* factory) {
    g_factory = factory;
}

int32_t CProgressDlg::RunWorker() {
    if (!m_worker)
        return 0;
    if (IsQuietMode()) {
        int32_t result = 0;
        try {
            result = m_worker(*this, m_argument);
        } catch (...) {
            result = 0;
        }
        // Called in quiet mode too, so that IsDone, GetResult and a done listener behave as after
        // a modal run.
        FinishWorker(result);
        RunQueuedActions();
        return result;
    }
    RunModalWith([this] { return m_worker(*this, m_argument); });
    return GetResult();
}

void CProgressDlg::RunModalWith(const std::function<int32_t()>& body) {
    std::thread worker([this, &body] {
        int32_t result = 0;
        try {
            result = body();
        } catch (...) {
            result = 0; // no exception leaves a worker thread
        }
        FinishWorker(result);
    });
    IProgressWindowFactory* factory = g_factory.load();
    CWindowlessProgress windowless;
    (factory != nullptr ? *factory : static_cast<IProgressWindowFactory&>(windowless)).RunModal(*this);
    // The done flag is set while the worker is still inside FinishWorker, so the backend can
    // return before the thread has ended. The join keeps body and the dialog alive until then and
    // lets the queued actions run strictly after the worker.
    worker.join();
    RunQueuedActions();
}

// The flag is set under the mutex, so a waiter cannot miss the signal between testing the flag and
// going to sleep. The listener also runs under it: this is why SetDoneListener(null) waits for a
// call in progress, and why a listener calling back into the dialog would deadlock.
void CProgressDlg::FinishWorker(int32_t result) {
    std::lock_guard lock(m_mutex);
    m_result = result;
    m_done = true;
    m_doneSignal.notify_all();
    if (m_doneListener) {
        try {
            m_doneListener();
        } catch (...) {
        }
    }
}

bool CProgressDlg::WaitForDone(uint32_t milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_doneSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [this] { return m_done.load(); });
}

void CProgressDlg::SetDoneListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_doneListener = std::move(listener);
    // Registration and completion take the same mutex, so a listener set just as the worker ends
    // is called either here or in FinishWorker, not by both and not by neither.
    if (m_doneListener && m_done.load()) {
        try {
            m_doneListener();
        } catch (...) {
        }
    }
}

// Nothing interrupts the worker; it has to poll IsCancelled and return by itself.
void CProgressDlg::UserCancel() {
    m_cancelled = true;
}

// The caller must hold m_mutex.
void CProgressDlg::Recompute() {
    m_position = m_counter * m_scale + m_base;
    m_displayed = m_position;
}

// Call this only after releasing m_mutex: the events it lets run may tick the dialog, and Tick
// locks the same non-recursive mutex.
void CProgressDlg::AfterProgressCall() {
    // In quiet mode the worker runs on the user-interface thread: let waiting events run, without input.
    IUiRequestDispatcher* dispatcher = GetUiRequestDispatcher();
    if (dispatcher != nullptr && dispatcher->IsUiThread())
        dispatcher->ProcessPendingEvents();
}

void CProgressDlg::Step(int32_t n) {
    {
        std::lock_guard lock(m_mutex);
        m_counter += n;
        Recompute();
    }
    AfterProgressCall();
}

void CProgressDlg::SetStep(int32_t n) {
    {
        std::lock_guard lock(m_mutex);
        m_counter = n;
        Recompute();
    }
    AfterProgressCall();
}

void CProgressDlg::SetStatusText(const std::string& text) {
    {
        std::lock_guard lock(m_mutex);
        m_status = text;
        Recompute();
    }
    AfterProgressCall();
}

void CProgressDlg::SetStatusTextId(uint32_t id) {
    SetStatusText(LoadString(id));
}

// From a fresh state, BeginPhase(4) makes each step worth 0.25. After one Step, a nested
// BeginPhase(5) has base 0.25 and scale 0.05, so three steps in it reach 0.40.
void CProgressDlg::BeginPhase(int32_t n) {
    {
        std::lock_guard lock(m_mutex);
        m_phases.push_back({m_position, m_scale, m_base, m_steps, m_counter});
        m_steps = std::max<int32_t>(n, 1);
        m_counter = 0;
        // m_steps already holds the new count here, so the assignment above must come first.
        m_scale = m_scale / m_steps;
        m_base = m_position;
        Recompute();
    }
    AfterProgressCall();
}

// The finished phase is not counted by itself: in the example above the position returns to 0.25,
// and the outer worker's next Step brings it to 0.50. The displayed position is left at 0.40 until
// then, so the bar does not jump back.
void CProgressDlg::EndPhase() {
    std::lock_guard lock(m_mutex);
    if (m_phases.empty())
        return;
    const SPhase& saved = m_phases.back();
    m_position = saved.position;
    m_scale = saved.scale;
    m_base = saved.base;
    m_steps = saved.steps;
    m_counter = saved.counter;
    m_phases.pop_back();
}

// The displayed position, the result and the done and cancelled flags are left as they are.
void CProgressDlg::ResetPhases() {
    std::lock_guard lock(m_mutex);
    m_status.clear();
    m_position = 0.0;
    m_steps = 1;
    m_counter = 0;
    m_scale = 1.0;
    m_base = 0.0;
    m_phases.clear();
}

double CProgressDlg::GetPosition() const {
    std::lock_guard lock(m_mutex);
    return m_position;
}

double CProgressDlg::GetDisplayedPosition() const {
    std::lock_guard lock(m_mutex);
    return m_displayed;
}

std::string CProgressDlg::GetStatusText() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

int32_t CProgressDlg::GetResult() const {
    std::lock_guard lock(m_mutex);
    return m_result;
}

void CProgressDlg::SetDisplayedPosition(double position) {
    std::lock_guard lock(m_mutex);
    m_displayed = position;
}

void CProgressDlg::RestartClock() {
    std::lock_guard lock(m_mutex);
    m_startTick = Now();
}

void CProgressDlg::QueueUiAction(std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_uiActions.push_back(std::move(action));
}

// The list is swapped out so that actions run without the mutex and may use the dialog. An action
// queued by one of them waits for the next call, and one that throws does not stop the rest.
void CProgressDlg::RunQueuedActions() {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(m_mutex);
        actions.swap(m_uiActions);
    }
    for (auto& action : actions) {
        try {
            action();
        } catch (...) {
        }
    }
}

double CProgressDlg::ComputeDisplayedPosition() {
    return GetDisplayedPosition();
}

// Hours are not limited to two digits: 3725 gives "01:02:05" and 360000 gives "100:00:00".
std::string CProgressDlg::FormatSeconds(uint32_t seconds) {
    const uint32_t hours = seconds / 3600;
    const uint32_t minutes = (seconds - hours * 3600) / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02i:%02i:%02i", int(hours), int(minutes), int(seconds % 60));
    return text;
}

CProgressDlg::STick CProgressDlg::Tick() {
    const bool done = m_done.load(); // read before the values, which the worker stored before the flag
    // Computed before the lock is taken, because the computation locks m_mutex itself.
    double displayed = std::clamp(ComputeDisplayedPosition(), 0.0, 1.0);
    const uint32_t now = Now();
    std::lock_guard lock(m_mutex);
    m_displayed = displayed;
    STick tick;
    tick.barPosition = int32_t(displayed * 1000);
    const uint32_t seconds = (now - m_startTick) / 1000;
    m_elapsedText = FormatSeconds(seconds);
    // The first tick fills in zero times; later ticks keep the last estimate while the fraction is
    // too small for a new one.
    if (m_totalText.empty()) {
        m_totalText = FormatSeconds(0);
        m_remainingText = FormatSeconds(0);
    }
    // Up to one percent an estimate would swing wildly. Above it, 30 seconds at 0.25 give a total
    // of 120 and 90 remaining.
    if (displayed > 0.01) {
        const uint32_t total = uint32_t(std::min(seconds / displayed, 4294967295.0));
        m_totalText = FormatSeconds(total);
        m_remainingText = FormatSeconds(total >= seconds ? total - seconds : 0);
    }
    tick.elapsed = m_elapsedText;
    tick.remaining = m_remainingText;
    tick.total = m_totalText;
    tick.status = m_status;
    tick.done = done;
    return tick;
}

// ---------------------------------------------------------------------------------------------------------

CMultithreadProgressDlg::CMultithreadProgressDlg(int32_t threads, int32_t units, MultiWorkerFunction worker,
                                                 void* argument)
    : m_units(units), m_multiWorker(std::move(worker)), m_multiArgument(argument) {
    // The list does not change after construction, so worker threads can look up their trackers
    // without a lock. A negative thread count gives no trackers.
    for (int32_t i = 0; i < std::max<int32_t>(threads, 0); ++i)
        m_trackers.push_back(std::make_unique<CProgressDlg>());
}

CMultithreadProgressDlg::~CMultithreadProgressDlg() = default;

int32_t CMultithreadProgressDlg::Run() {
    if (!m_multiWorker)
        return 0;
    RunModalWith([this] { return m_multiWorker(*this, m_multiArgument); });
    return GetResult();
}

// With 4 units, 1 finished and trackers at 0.5 and 0.25, the result is 1.75 / 4 = 0.4375. A
// tracker left at 1.0 after FinishUnit has counted its unit would add that unit twice, so it needs
// ResetTracker.
double CMultithreadProgressDlg::GetTotalProgress() const {
    double sum = m_finishedUnits.load();
    for (const auto& tracker : m_trackers)
        sum += tracker->GetPosition();
    // The units may be 0 (a single page); the divisor is at least 1 and the fraction stays within 0..1.
    return std::clamp(sum / std::max<int32_t>(m_units.load(), 1), 0.0, 1.0);
}

double CMultithreadProgressDlg::ComputeDisplayedPosition() {
    return GetTotalProgress();
}

CProgressDlg* CMultithreadProgressDlg::GetTracker(int32_t index) const {
    return index >= 0 && index < int32_t(m_trackers.size()) ? m_trackers[size_t(index)].get() : nullptr;
}

void CMultithreadProgressDlg::ResetTracker(int32_t index) {
    if (CProgressDlg* tracker = GetTracker(index))
        tracker->ResetPhases();
}

// The next tick computes the position anew from the finished units and trackers, so those must be
// reset separately for the bar to start from 0.
void CMultithreadProgressDlg::Restart() {
    SetDisplayedPosition(0.0);
    RestartClock();
}

// The flag is passed on to the trackers so that code holding only its tracker sees the cancel as
// well.
void CMultithreadProgressDlg::UserCancel() {
    CProgressDlg::UserCancel();
    for (auto& tracker : m_trackers)
        tracker->Cancel();
}

std::string CMultithreadProgressDlg::LoadStatus(uint32_t id) {
    return LoadString(id);
}

// ---------------------------------------------------------------------------------------------------------

void CWindowlessProgress::RunModal(CProgressDlg& dialog) {
    uint32_t last = CProgressDlg::Now();
    for (;;) {
        // Sleeps until the next tick is due, or less when the worker ends first.
        const uint32_t elapsed = CProgressDlg::Now() - last;
        // Waits at least 1 ms. The wait runs in real time while the due test reads Now(), so an
        // installed clock that stands still gives no periodic ticks.
        dialog.WaitForDone(std::max<uint32_t>(elapsed < m_period ? m_period - elapsed : 0, 1));
        const bool due = CProgressDlg::Now() - last >= m_period;
        if (!due && !dialog.IsDone())
            continue;
        last = CProgressDlg::Now();
        CProgressDlg::STick tick = dialog.Tick();
        if (onTick)
            onTick(dialog, tick);
        // Tests the flag the tick captured, not IsDone(): a worker ending after the tick gets one
        // more, so onTick sees the final values.
        if (tick.done)
            return;
    }
}
