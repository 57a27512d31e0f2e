#pragma once

#include <QDialog>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

// One large picture button of the task window: 60 x 60 pixels, drawn from one of three pictures (normal,
// pressed, hover) on the button face, magenta in a picture being transparent. It tells its window when the
// mouse enters and leaves it and when it is clicked.
class CTaskButton : public QWidget {
    Q_OBJECT
public:
    enum EState { Normal = 0, Pressed = 1, Hover = 2 };
    static constexpr int kSize = 60;

    explicit CTaskButton(QWidget* parent = nullptr);
    // Loads the three pictures and places the button at (x, y) with the command id as its id; false when a
    // picture is missing (the button is then drawn as a plain face).
    bool Create(QWidget* parent, int id, int x, int y, int normalId, int pressedId, int hoverId);
    int GetId() const { return m_id; }
    int GetState() const { return m_state; }

signals:
    void Clicked(int id);
    // left: 0 the mouse entered, 1 it left.
    void Hovered(int id, int left);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_id = 0;
    int m_state = Normal;
    QPixmap m_pictures[3];
};

// What the task window offers, without a window: its rows, which of them show, and the description shown for
// the button under the mouse.
class CTaskModel {
public:
    struct SRow {
        int id; // button id (100 to 107)
        const char* label;
        uint32_t command; // posted to the main window
        uint32_t textId;  // description string
        int pictures[3];  // normal, pressed, hover
    };
    static const std::vector<SRow>& GetRows();
    static const SRow* FindRow(int id);

    // recentScore: the score opened last (setting 265); its button shows only when there is one.
    explicit CTaskModel(std::string recentScore) : m_recentScore(std::move(recentScore)) {}
    bool IsShown(int id) const;
    // The mouse entered (left 0) or left (left 1) a button.
    void OnHover(int id, int left);
    int GetHoverId() const { return m_hoverId; }
    const std::string& GetDescription() const { return m_description; }

private:
    std::string m_recentScore;
    int m_hoverId = 0;
    std::string m_description;
};

// The task window (template 348, no caption): the program's main entry points as large picture buttons with
// their labels, a description of the button under the mouse at the bottom and a small "X" to close it.
// Choosing a button closes the window and posts the button's command to the main window. While it is open,
// CloseTaskWindow closes it from outside.
//
// A scripted answerer (tests) is asked in place of the user: the caption is the title, the rows are the
// labels of the buttons shown; the answer's text names the button chosen (none: the window just closes).
class CTaskDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 348;
    static constexpr int kTitleId = 2118, kFirstLabelId = 2110, kDescriptionId = 1191;

    // recentScore: setting 265. post: hands a command to the main window. isEnabled: whether the main window
    // answers a command now (a button whose command it does not take is greyed).
    CTaskDlg(std::string recentScore, std::function<void(uint32_t)> post,
             std::function<bool(uint32_t)> isEnabled, QWidget* parent = nullptr);
    ~CTaskDlg() override;
    // Shows the window modally; ends with 0 whichever way it closed.
    int DoModal();

    const CTaskModel& GetModel() const { return m_model; }
    CTaskButton* GetButton(int id) const;
    QLabel* GetLabel(int id) const;
    QLabel* GetDescription() const { return m_description; }
    // The open task window, or null.
    static CTaskDlg* GetOpen();

    void done(int result) override;

private:
    void Choose(int id);
    void OnHover(int id, int left);

    CTaskModel m_model;
    std::function<void(uint32_t)> m_post;
    std::function<bool(uint32_t)> m_isEnabled;
    std::vector<CTaskButton*> m_buttons;
    std::vector<QLabel*> m_labels;
    QLabel* m_description = nullptr;
    QPushButton* m_close = nullptr;
};

// Closes the open task window as its OK would; nothing when none is open. Called when a document opens.
void CloseTaskWindow();
