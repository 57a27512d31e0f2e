/*
 * Runs questions and progress dialogs from worker threads against a live Qt event loop, with a
 * scripted answerer in place of a user. The fixture installs dispatcher, answerer and window
 * factory globally, so a worker's request is carried to the test's thread, answered there and
 * handed back. That thread must keep its loop turning meanwhile: SpinUntil does so directly, and
 * RunWorker does so during a run. Steps against the progress window are therefore queued with a
 * zero timer before RunWorker blocks, and they call OnTick themselves.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/ProgressDlg.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/QtUiRequests.h"

namespace {

// Answers each question by its text ("ask 3" gets 3) and records the thread it ran on.
class CTextAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        // Skips the four characters of "ask ", so "ask 6" gives 6; a shorter text, or one with no
        // number there, throws.
        return {std::stoi(question.text.substr(4)), 0, {}};
    }
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

class QtRequests : public ::testing::Test {
protected:
    void SetUp() override {
        SetUiRequestDispatcher(&m_dispatcher);
        SetUiAnswerer(&m_answerer);
        CProgressDlg::SetWindowFactory(&m_factory);
        m_factory.manualTicks = true;
    }
    void TearDown() override {
        // The globals point at members of this fixture, so they are cleared before those members
        // are destroyed.
        SetUiRequestDispatcher(nullptr);
        SetUiAnswerer(nullptr);
        CProgressDlg::SetWindowFactory(nullptr);
    }
    // Spins the event loop until the condition holds (or a generous bound passes).
    static void SpinUntil(const std::function<bool()>& condition) {
        // The bound counts passes of at least 1 ms each. A timeout is not reported, so callers
        // notice it only through their own later checks.
        for (int i = 0; i < 5000 && !condition(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    CQtUiRequestDispatcher m_dispatcher;
    CTextAnswerer m_answerer;
    CQtProgressWindowFactory m_factory;
};

} // namespace

TEST_F(QtRequests, ConcurrentWorkersEachGetTheirOwnAnswerOnTheUiThread) {
    // Zero stands for "not answered yet", which works because the scripted answers are 6 and 7.
    std::atomic<int> first{0}, second{0};
    std::thread a([&] { first = MessageBoxText("ask 6", "", MessageBoxStyle::YesNo); });
    std::thread b([&] { second = MessageBoxText("ask 7", "", MessageBoxStyle::YesNo); });
    // Both workers wait for answers that need this thread's loop, so joining them before spinning
    // would deadlock.
    SpinUntil([&] { return first != 0 && second != 0; });
    a.join();
    b.join();
    EXPECT_EQ(first.load(), 6);
    EXPECT_EQ(second.load(), 7);
    for (std::thread::id id : m_answerer.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // On the user-interface thread a request runs at once.
    EXPECT_EQ(MessageBoxText("ask 1", "", 0), 1);
}

TEST_F(QtRequests, AThrowingHandlerGivesTheWorkerAFailure) {
    std::atomic<int> answer{0};
    // The exception is raised while the request runs on this thread, yet the worker sees it as an
    // ordinary return value.
    std::thread worker([&] { answer = RunOnUiThread([]() -> int { throw std::runtime_error("handler"); }); });
    SpinUntil([&] { return answer != 0; });
    worker.join();
    EXPECT_EQ(answer.load(), kUiRequestFailed);
}

TEST_F(QtRequests, AFastWorkerNeverShowsTheWindow) {
    // Starts as true so that the test fails if the queued steps never run.
    bool shown = true;
    CProgressDlg dialog([](CProgressDlg&, void*) { return 3; }, nullptr);
    QTimer::singleShot(0, [&] {
        // The first tick is held until the worker has ended, so it finds a finished run and has no
        // reason to show the window.
        SpinUntil([&] { return dialog.IsDone(); });
        CProgressWindow* window = CProgressWindow::Current();
        window->OnTick();
        shown = window->WasEverShown();
    });
    EXPECT_EQ(dialog.RunWorker(), 3);
    EXPECT_FALSE(shown);
}

TEST_F(QtRequests, ALongWorkerShowsAtTheFirstTickAndCancelWaitsForIt) {
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> mayEnd{false}; // holds the worker so the window's state after cancel is known
    std::atomic<int> askedDuringRun{0};
    CProgressDlg dialog(
        [&](CProgressDlg& self, void*) {
            askedDuringRun =
                MessageBoxText("ask 2", "", MessageBoxStyle::OkCancel); // answered during the run
            while (!self.IsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel = true;
            while (!mayEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 9;
        },
        nullptr);
    QTimer::singleShot(0, [&] {
        // The question is answered while the window is still hidden, since no tick has come yet.
        SpinUntil([&] { return askedDuringRun != 0; });
        CProgressWindow* window = CProgressWindow::Current();
        EXPECT_FALSE(window->isVisible());
        window->OnTick();
        EXPECT_TRUE(window->isVisible());
        QTest::keyClick(window, Qt::Key_Return); // Enter does nothing
        EXPECT_FALSE(dialog.IsCancelled());
        EXPECT_TRUE(window->isVisible());
        // Cancelling only raises a flag that the worker polls; the run goes on until the worker
        // returns.
        QTest::mouseClick(window->GetCancelButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.IsCancelled());
        EXPECT_FALSE(window->GetCancelButton()->isEnabled());
        // The worker has seen the cancel but still waits for mayEnd, so the next tick surely meets
        // a running worker.
        SpinUntil([&] { return sawCancel.load(); });
        window->OnTick(); // still open until the worker ends
        EXPECT_TRUE(window->isVisible());
        mayEnd = true;
        // Waiting for IsDone first makes the last tick see the ended worker.
        SpinUntil([&] { return dialog.IsDone(); });
        window->OnTick();
    });
    EXPECT_EQ(dialog.RunWorker(), 9);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(askedDuringRun.load(), 2);
}

TEST_F(QtRequests, ARunStartedOnAWorkerShowsNoWindow) {
    std::atomic<int> result{0};
    std::thread worker([&] {
        CProgressDlg dialog([](CProgressDlg&, void*) { return 4; }, nullptr);
        result = dialog.RunWorker();
    });
    SpinUntil([&] { return result != 0; });
    worker.join();
    EXPECT_EQ(result.load(), 4);
    EXPECT_EQ(CProgressWindow::Current(), nullptr);
}

TEST_F(QtRequests, InputToOtherWindowsIsHeldBackDuringARun) {
    QPushButton other("Other window");
    other.show();
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
    std::atomic<bool> release{false};
    CProgressDlg dialog(
        [&](CProgressDlg&, void*) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        nullptr);
    QTimer::singleShot(0, [&] {
        // No tick has come, so this click shows that input is held back from the start of the run,
        // not just while the window is visible.
        QTest::mouseClick(&other, Qt::LeftButton); // before the progress window appears
        CProgressWindow::Current()->OnTick();
        QTest::mouseClick(&other, Qt::LeftButton); // while it shows
        release = true;
        SpinUntil([&] { return dialog.IsDone(); });
        CProgressWindow::Current()->OnTick();
    });
    EXPECT_EQ(dialog.RunWorker(), 1);
    EXPECT_EQ(clicks, 0);
    // The same click now counts, which proves that the zero above came from the run and not from a
    // button deaf to simulated clicks.
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
