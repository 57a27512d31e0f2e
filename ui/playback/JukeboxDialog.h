#pragma once

#include <QDialog>
#include <QPoint>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessageTarget;
class QLabel;
class QListWidget;
class QSlider;

// The "Jukebox" dialog (template 364): the play list of the jukebox with "Add a file" (2012), "Remove" (3),
// "Move up" (2017) and "Move down" (2018) beside the list box (2039), the slider "Pause between files"
// (2174, 0-5 seconds) below it, and "Play this list" (1) and "Close Jukebox" (2). The list is the jukebox's
// own and changes as the user edits it; the pause is stored back when the dialog ends with "Play this
// list". While it is open the dialog listens to the playback controller and offers "Play this list" only
// while nothing plays.
class CJukeboxDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 364;
    static constexpr int kPlayList = 2039, kPlay = 1, kClose = 2, kAddFile = 2012, kRemove = 3,
                         kMoveUp = 2017, kMoveDown = 2018, kPauseSlider = 2174;

    explicit CJukeboxDialog(QWidget* parent = nullptr);
    ~CJukeboxDialog() override;

    // Runs the dialog modally (a scripted user answers in tests); true when it ended with "Play this list".
    bool DoModal();
    // The list box shows the name of every entry; the entry at select is selected (none for -1).
    void FillList(int select);
    // The selected entry, -1 for none.
    int GetSelection() const;

    void OnAddFile();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();

    // "Play this list": refused while the controller plays; stores the pause.
    void accept() override;
    // Either way out lets go of the controller.
    void done(int result) override;

    // The file dialog's filters, in the form "Label (patterns)".
    static std::vector<std::string> GetFileFilters();
    // The dialog's listener target, which the controller posts its notices to.
    CMessageTarget* GetWindow() const { return m_window.get(); }

private:
    // The controller's notices: playing started or stopped.
    void OnControllerMessage(uint32_t message);
    void UpdatePlayButton();
    void StopListening();
    void ShowPauseValue(int seconds);

    std::unique_ptr<CMessageTarget> m_window;
    bool m_listening = false;
    QListWidget* m_list = nullptr;
    QPushButton* m_play = nullptr;
    QSlider* m_pause = nullptr;
    QLabel* m_pauseValue = nullptr;
};

// A button of the floating jukebox window: the space bar pressed on it goes to the window (as the Pause
// command) instead of clicking the button.
class CJukeboxButton : public QPushButton {
    Q_OBJECT
public:
    CJukeboxButton(const QString& text, QWidget* parent);

signals:
    void SpacePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// The floating jukebox window (template 365): a small caption-less window, dragged by its face, that shows
// the piece now playing (2142) and the next one (2141), "Loading. Please wait..." (2143) while a piece is
// being opened, and the buttons "Pause" (4) and "Stop" (2). Shown, it starts the jukebox's list; Pause and
// the space bar toggle the jukebox's pause; Stop (also Escape) stops the list, posts the "Jukebox..."
// command (22445) so that the dialog opens again, and closes and deletes the window. One instance at most.
class CJukeboxFloating : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 365;
    static constexpr int kNowPlaying = 2142, kNextUp = 2141, kLoading = 2143, kPause = 4, kStop = 2;
    static constexpr uint32_t kJukeboxCommand = 22445;
    static constexpr uint32_t kStringResume = 57355, kStringPause = 24615;

    explicit CJukeboxFloating(QWidget* parent = nullptr);
    ~CJukeboxFloating() override;

    // The open window, or null.
    static CJukeboxFloating* GetInstance();
    // The window's listener target, which the jukebox posts its notices to.
    CMessageTarget* GetWindow() const { return m_window.get(); }

    void OnPause();
    void OnStop();
    // Escape is Stop.
    void reject() override;

signals:
    // A command for the window's parent, posted (connect it queued).
    void CommandPosted(uint32_t id);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnNotice(uint32_t notice);
    void Refresh();

    std::unique_ptr<CMessageTarget> m_window;
    bool m_started = false;
    bool m_stopped = false;
    bool m_dragging = false;
    QPoint m_dragCursor;
    QLabel* m_nowPlaying = nullptr;
    QLabel* m_nextUp = nullptr;
    QLabel* m_loading = nullptr;
    CJukeboxButton* m_pause = nullptr;
};
