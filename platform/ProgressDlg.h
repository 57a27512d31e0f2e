#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CProgressDlg;

// What shows a progress dialog while its worker runs: the Qt window (platform/qt/ProgressWindow.h) or the
// windowless backend below. RunModal returns once the dialog's tick has seen the done flag. It calls
// CProgressDlg::Tick every 500 ms and once more as soon as the worker ends (so that a short run is not held
// until the next tick), makes its window visible at the first tick that finds the worker still running, and
// passes a user's cancel to CProgressDlg::UserCancel.
class IProgressWindowFactory {
public:
    virtual ~IProgressWindowFactory() = default;
    virtual void RunModal(CProgressDlg& dialog) = 0;
};

// The progress dialog under which every long operation runs: a worker function runs on its own thread and
// reports progress in nested phases of steps; the dialog shows the fraction done, the elapsed, remaining and
// total time, a status line and Cancel, and ends when the worker has finished. A dialog constructed without a
// worker is a progress tracker (one per thread of the multithreaded dialog).
//
// The phase state, the texts, the result and the done flag are shared between the worker and the thread that
// shows the dialog, and are guarded. The done flag is set after the result is stored.
class CProgressDlg {
public:
    using WorkerFunction = std::function<int32_t(CProgressDlg&, void*)>;
    static constexpr uint32_t kTemplateId = 309;
    static constexpr uint32_t kTickMilliseconds = 500;

    CProgressDlg();
    CProgressDlg(WorkerFunction worker, void* argument);
    virtual ~CProgressDlg();
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // Runs the worker and returns its result. In quiet mode the worker runs on the calling thread with no
    // thread and no window. Otherwise it runs on its own thread while the dialog runs modally. A worker that
    // throws ends with result 0. The actions the worker queued with QueueUiAction run after it ends, here.
    int32_t RunWorker();

    bool IsCancelled() const { return m_cancelled.load(); }
    // Sets the cancelled flag (the multithreaded dialog cancels its trackers this way).
    void Cancel() { m_cancelled = true; }
    // The user pressed Cancel (or Esc, or closed the window): the flag is set; the dialog stays until the
    // worker ends. The window disables its Cancel button.
    virtual void UserCancel();

    // Worker-side operations. Each recomputes position = counter × scale + base and makes it the displayed
    // position; EndPhase restores the state saved by the matching BeginPhase without recomputing.
    void Step(int32_t n = 1);
    void SetStep(int32_t n);
    void SetStatusText(const std::string& text);
    void SetStatusTextId(uint32_t id);
    // Divides the current step into n steps (fewer than 1 counts as 1).
    void BeginPhase(int32_t n);
    // Returns to the phase saved by the matching BeginPhase; with none saved the state stays as it is.
    void EndPhase();
    // Status empty, position 0, one step, counter 0, scale 1, base 0, no saved phases.
    void ResetPhases();

    double GetPosition() const;
    double GetDisplayedPosition() const;
    std::string GetStatusText() const;
    bool IsDone() const { return m_done.load(); }
    int32_t GetResult() const;
    // Waits until the worker is done or the milliseconds have passed (real time); answers IsDone().
    bool WaitForDone(uint32_t milliseconds);
    // Called once on the worker's thread right after the done flag is set, or at once when it is set
    // already: a window backend wakes its loop with it. Null removes it; once that call has returned, the
    // listener is not called any more. It must not call back into the dialog.
    void SetDoneListener(std::function<void()> listener);

    // A user-interface side effect of the worker (a view update, a device push): run on the thread that
    // called RunWorker after the worker has ended.
    void QueueUiAction(std::function<void()> action);

    // One tick of the dialog: the bar position (0..1000), the four texts and whether the worker is done.
    struct STick {
        int32_t barPosition = 0;
        std::string elapsed, remaining, total, status;
        bool done = false;
    };
    STick Tick();
    // "%02i:%02i:%02i" of a number of seconds.
    static std::string FormatSeconds(uint32_t seconds);

    // Quiet mode: workers run on the calling thread without a window (documents opened one after another).
    static void SetQuietMode(bool quiet);
    static bool IsQuietMode();
    // The millisecond clock the ticks read; tests install their own. Null: the steady clock.
    using Clock = std::function<uint32_t()>;
    static void SetClock(Clock clock);
    static uint32_t Now();
    // The backend that shows dialogs; null: the windowless backend.
    static void SetWindowFactory(IProgressWindowFactory* factory);

protected:
    // The fraction the tick shows; the multithreaded dialog sums its trackers here.
    virtual double ComputeDisplayedPosition();
    // Runs body on a worker thread while the dialog runs modally; body stores the result, then the done flag
    // is set.
    void RunModalWith(const std::function<int32_t()>& body);
    void SetDisplayedPosition(double position);
    void RestartClock();

private:
    struct SPhase {
        double position, scale, base;
        int32_t steps, counter;
    };
    void Recompute();
    // Stores the worker's result, sets the done flag and wakes whoever waits for it.
    void FinishWorker(int32_t result);
    void AfterProgressCall();
    void RunQueuedActions();

    mutable std::mutex m_mutex;
    double m_position = 0.0, m_scale = 1.0, m_base = 0.0, m_displayed = 0.0;
    int32_t m_steps = 1, m_counter = 0;
    std::vector<SPhase> m_phases; // newest last
    std::string m_status;
    std::string m_elapsedText, m_remainingText, m_totalText;
    int32_t m_result = 0;
    std::atomic<bool> m_done{false};
    std::condition_variable m_doneSignal;
    std::function<void()> m_doneListener;
    std::atomic<bool> m_cancelled{false};
    uint32_t m_startTick = 0;
    WorkerFunction m_worker;
    void* m_argument = nullptr;
    std::vector<std::function<void()>> m_uiActions;
};

// The variant for work spread over several threads: each thread reports into its own tracker and the dialog
// shows (finished units + the trackers' positions) ÷ units, clamped to 0..1, with one bar and one status
// line.
class CMultithreadProgressDlg : public CProgressDlg {
public:
    using MultiWorkerFunction = std::function<int32_t(CMultithreadProgressDlg&, void*)>;
    CMultithreadProgressDlg(int32_t threads, int32_t units, MultiWorkerFunction worker, void* argument);
    ~CMultithreadProgressDlg() override;

    int32_t Run();
    double GetTotalProgress() const;
    void FinishUnit() { ++m_finishedUnits; }
    int32_t GetFinishedUnits() const { return m_finishedUnits.load(); }
    void ResetFinishedUnits() { m_finishedUnits = 0; }
    void SetUnits(int32_t units) { m_units = units; }
    CProgressDlg* GetTracker(int32_t index) const;
    int32_t GetThreadCount() const { return int32_t(m_trackers.size()); }
    void ResetTracker(int32_t index);
    // Displayed position 0 and the clock restarted (recognition turning from pages to the merge).
    void Restart();
    void SetStatusId(uint32_t id) { SetStatusText(LoadStatus(id)); }
    void UserCancel() override;

protected:
    double ComputeDisplayedPosition() override;

private:
    static std::string LoadStatus(uint32_t id);
    std::vector<std::unique_ptr<CProgressDlg>> m_trackers;
    std::atomic<int32_t> m_finishedUnits{0};
    std::atomic<int32_t> m_units;
    MultiWorkerFunction m_multiWorker;
    void* m_multiArgument;
};

// The windowless backend: quiet runs and tests. It waits for the worker, ticking every period (tests can make
// the period short and watch or cancel on each tick).
class CWindowlessProgress : public IProgressWindowFactory {
public:
    explicit CWindowlessProgress(uint32_t periodMs = CProgressDlg::kTickMilliseconds) : m_period(periodMs) {}
    void RunModal(CProgressDlg& dialog) override;
    // Called after every tick with the tick's values.
    std::function<void(CProgressDlg&, const CProgressDlg::STick&)> onTick;

private:
    uint32_t m_period;
};
