#pragma once

#include <QDialog>

#include "platform/ProgressDlg.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress dialog's window: the bar from 0 to 1000, the elapsed, remaining and total times, the status
// line and Cancel. It stays hidden until the first tick that finds the worker still running. Enter does
// nothing; Cancel, Esc and the close box set the cancelled flag and disable Cancel, and the window stays
// until the worker ends.
class CProgressWindow : public QDialog {
    Q_OBJECT
public:
    CProgressWindow(CProgressDlg& dialog, QEventLoop& loop);
    ~CProgressWindow() override;

    // The tick: updates the controls; ends the loop when the worker is done, else shows the window.
    void OnTick();
    QPushButton* GetCancelButton() const { return m_cancel; }
    bool WasEverShown() const { return m_everShown; }
    // The dialog the window shows.
    CProgressDlg& GetDialog() const { return m_dialog; }
    // The window of the run in progress (null when none), for tests that drive the tick.
    static CProgressWindow* Current();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CProgressDlg& m_dialog;
    QEventLoop& m_loop;
    QProgressBar* m_bar;
    QLabel* m_elapsed;
    QLabel* m_remaining;
    QLabel* m_total;
    QLabel* m_status;
    QPushButton* m_cancel;
    bool m_everShown = false;
    CProgressWindow* m_previous;
};

// Runs progress dialogs with CProgressWindow. While a run lasts, user input to the program's other windows is
// held back (also before the window appears); message boxes and dialogs opened during the run still work.
// With manualTicks, no timer runs: tests call CProgressWindow::Current()->OnTick(). A run started off the
// user-interface thread runs without a window.
class CQtProgressWindowFactory : public IProgressWindowFactory {
public:
    void RunModal(CProgressDlg& dialog) override;
    bool manualTicks = false;
};
