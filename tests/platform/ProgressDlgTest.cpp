#include "platform/ProgressDlg.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Thread.h"

namespace {

// Installs a windowless backend with a short tick for the test's lifetime.
class ProgressDlgTest : public ::testing::Test {
protected:
    void SetUp() override { CProgressDlg::SetWindowFactory(&m_backend); }
    void TearDown() override {
        CProgressDlg::SetWindowFactory(nullptr);
        CProgressDlg::SetClock(nullptr);
        CProgressDlg::SetQuietMode(false);
    }
    CWindowlessProgress m_backend{2};
};

} // namespace

TEST(ProgressPhases, NestedPhasesScaleTheirSteps) {
    CProgressDlg dialog;
    dialog.BeginPhase(2); // scale 0.5
    dialog.Step(1);       // 0.5
    dialog.BeginPhase(2); // scale 0.25 from 0.5
    EXPECT_DOUBLE_EQ(dialog.GetPosition(), 0.5);
    dialog.BeginPhase(4); // 4 steps of 0.0625 from 0.5
    dialog.Step(1);
    dialog.Step(1);
    EXPECT_DOUBLE_EQ(dialog.GetPosition(), 0.625);
    dialog.EndPhase();
    EXPECT_DOUBLE_EQ(dialog.GetPosition(), 0.5);
    dialog.Step(1);
    EXPECT_DOUBLE_EQ(dialog.GetPosition(), 0.75);

    // Fewer than one step divides by one; an EndPhase with nothing saved changes nothing.
    CProgressDlg other;
    other.BeginPhase(0);
    other.Step(1);
    EXPECT_DOUBLE_EQ(other.GetPosition(), 1.0);
    other.EndPhase();
    other.EndPhase();
    EXPECT_DOUBLE_EQ(other.GetPosition(), 0.0);
    other.SetStatusText("Reading");
    other.ResetPhases();
    EXPECT_EQ(other.GetStatusText(), "");
}

TEST_F(ProgressDlgTest, TickTextsFollowTheClock) {
    uint32_t now = 1000;
    CProgressDlg::SetClock([&] { return now; });
    CProgressDlg dialog;
    now += 3725 * 1000; // 1 h 2 min 5 s
    CProgressDlg::STick tick = dialog.Tick();
    EXPECT_EQ(tick.elapsed, "01:02:05");
    EXPECT_EQ(tick.total, "00:00:00");
    EXPECT_EQ(tick.remaining, "00:00:00");
    dialog.BeginPhase(100);
    dialog.Step(1); // 0.01: still too little to estimate
    tick = dialog.Tick();
    EXPECT_EQ(tick.total, "00:00:00");
    dialog.SetStep(50);
    tick = dialog.Tick();
    EXPECT_EQ(tick.barPosition, 500);
    EXPECT_EQ(tick.total, "02:04:10");
    EXPECT_EQ(tick.remaining, "01:02:05");
    dialog.SetStep(1); // back to 0.01: the estimates keep their values
    tick = dialog.Tick();
    EXPECT_EQ(tick.total, "02:04:10");
    EXPECT_EQ(CProgressDlg::FormatSeconds(59), "00:00:59");
}

TEST_F(ProgressDlgTest, WorkerRunsOnItsOwnThreadAndCanBeCancelled) {
    const std::thread::id caller = std::this_thread::get_id();
    int answer = 42;
    std::thread::id workerThread;
    int ticks = 0;
    std::atomic<int> workerSteps{0};
    // Cancels on the third tick after the worker has stepped: on a loaded machine the worker thread may
    // start only after several ticks, and a cancel before its first step would test nothing.
    m_backend.onTick = [&](CProgressDlg& dialog, const CProgressDlg::STick&) {
        if (++ticks >= 3 && workerSteps.load() > 0)
            dialog.UserCancel();
    };
    CProgressDlg dialog(
        [&](CProgressDlg& self, void* argument) {
            workerThread = std::this_thread::get_id();
            int steps = 0;
            while (!self.IsCancelled()) {
                self.Step(1);
                ++steps;
                ++workerSteps;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return *static_cast<int*>(argument) + (steps > 0 ? 0 : 1000);
        },
        &answer);
    int32_t result = dialog.RunWorker();
    EXPECT_EQ(result, 42);
    EXPECT_NE(workerThread, caller);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(dialog.IsDone());
}

TEST_F(ProgressDlgTest, QuietModeRunsOnTheCallingThreadAndThrowingWorkersGiveZero) {
    CProgressDlg::SetQuietMode(true);
    std::thread::id workerThread;
    bool actionRan = false;
    CProgressDlg quiet(
        [&](CProgressDlg& self, void*) {
            workerThread = std::this_thread::get_id();
            self.QueueUiAction([&] { actionRan = true; });
            EXPECT_FALSE(actionRan); // queued actions wait for the worker's end
            return 7;
        },
        nullptr);
    EXPECT_EQ(quiet.RunWorker(), 7);
    EXPECT_EQ(workerThread, std::this_thread::get_id());
    EXPECT_TRUE(actionRan);
    CProgressDlg::SetQuietMode(false);

    CProgressDlg throwing([](CProgressDlg&, void*) -> int32_t { throw std::runtime_error("bad"); }, nullptr);
    EXPECT_EQ(throwing.RunWorker(), 0);
}

TEST_F(ProgressDlgTest, MultithreadAggregateAndCancel) {
    CMultithreadProgressDlg empty(2, 0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(empty.GetTotalProgress(), 0.0); // no units: divided by 1
    empty.GetTracker(0)->SetStep(3);
    EXPECT_DOUBLE_EQ(empty.GetTotalProgress(), 1.0); // clamped

    CMultithreadProgressDlg dialog(3, 4, nullptr, nullptr);
    dialog.FinishUnit();
    dialog.GetTracker(0)->BeginPhase(2);
    dialog.GetTracker(0)->Step(1);
    dialog.GetTracker(2)->SetStep(1);
    EXPECT_DOUBLE_EQ(dialog.GetTotalProgress(), (1 + 0.5 + 1) / 4.0);
    dialog.ResetTracker(0);
    EXPECT_DOUBLE_EQ(dialog.GetTotalProgress(), 2 / 4.0);
    EXPECT_EQ(dialog.GetTracker(3), nullptr);
    dialog.UserCancel();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog.GetTracker(i)->IsCancelled());

    // A run: every thread reports into its own tracker until cancelled through it.
    m_backend.onTick = [](CProgressDlg& shown, const CProgressDlg::STick& tick) {
        if (tick.barPosition > 0)
            shown.UserCancel();
    };
    CMultithreadProgressDlg run(
        2, 10,
        [](CMultithreadProgressDlg& self, void*) {
            std::vector<std::thread> threads;
            std::atomic<int> stopped{0};
            for (int i = 0; i < self.GetThreadCount(); ++i)
                threads.emplace_back([&, i] {
                    CProgressDlg* tracker = self.GetTracker(i);
                    tracker->BeginPhase(1000);
                    while (!tracker->IsCancelled()) {
                        tracker->Step(1);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    ++stopped;
                });
            for (auto& thread : threads)
                thread.join();
            return int32_t(stopped.load());
        },
        nullptr);
    EXPECT_EQ(run.Run(), 2);
}

TEST_F(ProgressDlgTest, TheWorkersEndCallsTheDoneListenerOnce) {
    // A backend that waits for nothing but the listener: the run ends because the worker's end called it.
    // (The wait is bounded only so that a missing call fails instead of hanging.)
    struct CListeningBackend : IProgressWindowFactory {
        void RunModal(CProgressDlg& dialog) override {
            dialog.SetDoneListener([this] {
                {
                    std::lock_guard lock(mutex);
                    ++calls;
                    caller = std::this_thread::get_id();
                }
                called.notify_all();
            });
            std::unique_lock lock(mutex);
            woken = called.wait_for(lock, std::chrono::minutes(1), [this] { return calls > 0; });
            lock.unlock();
            dialog.SetDoneListener(nullptr);
        }
        std::mutex mutex;
        std::condition_variable called;
        int calls = 0;
        bool woken = false;
        std::thread::id caller;
    } backend;
    CProgressDlg::SetWindowFactory(&backend);
    std::thread::id workerThread;
    CProgressDlg dialog(
        [&](CProgressDlg&, void*) {
            workerThread = std::this_thread::get_id();
            // Usually ends after the listener is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 5;
        },
        nullptr);
    EXPECT_EQ(dialog.RunWorker(), 5);
    EXPECT_TRUE(backend.woken);
    EXPECT_EQ(backend.calls, 1);
    // Set while the worker still ran, the listener ran on the worker's thread; set after its end, at once.
    EXPECT_TRUE(backend.caller == workerThread || backend.caller == std::this_thread::get_id());
    int late = 0;
    dialog.SetDoneListener([&] { ++late; });
    EXPECT_EQ(late, 1);
    dialog.SetDoneListener(nullptr);
    EXPECT_TRUE(dialog.WaitForDone(0));
    CProgressDlg idle;
    EXPECT_FALSE(idle.WaitForDone(1));
}

TEST(Thread, ThreadFunctionAndProcessorCount) {
    EXPECT_EQ(CThread::ThreadFunction(nullptr), 1);
    struct CCounting : CThread {
        std::atomic<int> runs{0};
        void Run() override { ++runs; }
    } thread;
    ASSERT_TRUE(thread.Start(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(thread.runs.load(), 0); // suspended
    EXPECT_EQ(thread.Join(), 0);
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_GE(GetProcessorCount(), 1);
}
