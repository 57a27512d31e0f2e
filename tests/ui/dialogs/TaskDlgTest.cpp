// The task window: which buttons it shows, the description of the button under the mouse, what a chosen
// button posts, the scripted answer, and a picture of it in the build tree.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "ui/dialogs/TaskDlg.h"

namespace fs = std::filesystem;

namespace {

// The one command the fixture's predicate refuses, which is why button 105 is greyed in the tests
// below.
constexpr uint32_t kMidiToScore = 63530;

// A task window whose posted commands are recorded; MIDI to ZUD is not taken by the main window.
struct STaskWindow {
    explicit STaskWindow(const std::string& recent = {})
        : dialog(
              recent, [this](uint32_t id) { posted.push_back(id); },
              [](uint32_t id) { return id != kMidiToScore; }) {}
    // Declared before the dialog so that it is constructed first and destroyed last: the dialog's
    // callback writes into it.
    std::vector<uint32_t> posted;
    CTaskDlg dialog;
};

// Sends the event straight to the widget, so no real pointer is needed. The point (30, 30) is the
// middle of a 60 by 60 button.
void Move(QWidget* widget, Qt::MouseButtons buttons = Qt::NoButton) {
    const QPointF at(30, 30);
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// The release carries no held buttons, because Qt reports the state after the event, while the
// press already counts the left button.
void Click(QWidget* widget) {
    const QPointF at(30, 30);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Asks for visibility relative to the dialog, which holds for a child that is not hidden even
// before the dialog itself is shown. The ids come out in ascending order, so tests can compare
// whole lists.
std::vector<int> ShownButtons(const CTaskDlg& dialog) {
    std::vector<int> shown;
    for (int id = 100; id <= 107; ++id)
        if (dialog.GetButton(id) != nullptr && dialog.GetButton(id)->isVisibleTo(&dialog))
            shown.push_back(id);
    return shown;
}

// Stands in for the user: it logs each question and answers with the text in choice, which must be
// set before the dialog runs.
class CTaskAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        SUiAnswer answer;
        answer.text = choice;
        return answer;
    }
    std::string choice;
    std::vector<SUiQuestion> asked;
};

} // namespace

TEST(TaskDlg, ShowsSixButtonsWithoutARecentScoreAndGreysAnUntakenCommand) {
    STaskWindow none;
    EXPECT_EQ(ShownButtons(none.dialog), (std::vector<int>{101, 102, 103, 104, 105, 107}));
    EXPECT_FALSE(none.dialog.GetLabel(100)->isVisibleTo(&none.dialog));
    EXPECT_FALSE(none.dialog.GetLabel(106)->isVisibleTo(&none.dialog));
    EXPECT_EQ(none.dialog.GetLabel(105)->text(), "MIDI to ZUD");
    EXPECT_FALSE(none.dialog.GetButton(105)->isEnabled());
    EXPECT_TRUE(none.dialog.GetButton(104)->isEnabled());
    // Each button sits centred above its label, its top 65 pixels above the label's top.
    for (int id : ShownButtons(none.dialog)) {
        const QRect button = none.dialog.GetButton(id)->geometry();
        const QRect label = none.dialog.GetLabel(id)->geometry();
        EXPECT_EQ(button.size(), QSize(60, 60));
        // The button is 60 pixels high, so a distance of 65 leaves a gap of 5 pixels above the
        // label.
        EXPECT_EQ(button.top(), label.top() - 65) << id;
        EXPECT_EQ(button.center().x(), label.center().x()) << id;
        EXPECT_TRUE(none.dialog.rect().contains(button)) << id;
    }

    // A recent path brings in button 100 alone; 106 stays hidden with or without one.
    STaskWindow recent("/home/user/Song.zud");
    EXPECT_EQ(ShownButtons(recent.dialog), (std::vector<int>{100, 101, 102, 103, 104, 105, 107}));
}

TEST(TaskDlg, HoverShowsTheDescriptionAndLeavingEmptiesIt) {
    STaskWindow window("/home/user/Song.zud");
    QLabel* description = window.dialog.GetDescription();
    Move(window.dialog.GetButton(101));
    EXPECT_EQ(description->text(), "Browse for Score");
    Move(window.dialog.GetButton(101)); // moving within the button changes nothing
    EXPECT_EQ(window.dialog.GetModel().GetHoverId(), 101);
    // Entering the next button before the first reports that it was left: the second description stays.
    Move(window.dialog.GetButton(102));
    Leave(window.dialog.GetButton(101));
    EXPECT_EQ(description->text(), "Scan Score");
    // This time the button left is the hovered one, so the text is emptied and the hover id falls
    // back to 0.
    Leave(window.dialog.GetButton(102));
    EXPECT_EQ(description->text(), "");
    EXPECT_EQ(window.dialog.GetModel().GetHoverId(), 0);
    Move(window.dialog.GetButton(100));
    // The path given to the constructor follows the description on a second line.
    EXPECT_EQ(description->text(), "Open Recent Score\n/home/user/Song.zud");
    EXPECT_EQ(window.dialog.GetButton(100)->GetState(), CTaskButton::Hover);
}

TEST(TaskDlg, AChosenButtonPostsItsCommandAndEndsTheWindow) {
    STaskWindow window;
    window.dialog.show();
    EXPECT_EQ(CTaskDlg::GetOpen(), &window.dialog);
    Click(window.dialog.GetButton(104));
    EXPECT_EQ(window.posted, std::vector<uint32_t>{57600});
    EXPECT_FALSE(window.dialog.isVisible());
    EXPECT_EQ(window.dialog.result(), 0);
    // The window object still exists here, so the open pointer is cleared by ending the window and
    // not by destroying it.
    EXPECT_EQ(CTaskDlg::GetOpen(), nullptr);

    // The scripted user sees the caption and the rows shown; a greyed row posts nothing.
    CTaskAnswerer answerer;
    SetUiAnswerer(&answerer);
    struct Case {
        const char* choice;
        // These windows are made without a recent path, so "Recent score" is not among the rows
        // offered and choosing it posts nothing.
        std::vector<uint32_t> posted;
    } cases[] = {{"Recognize Scans", {32863}}, {"MIDI to ZUD", {}}, {"Recent score", {}}, {"", {}}};
    for (const Case& c : cases) {
        STaskWindow scripted;
        answerer.choice = c.choice;
        EXPECT_EQ(scripted.dialog.DoModal(), 0);
        EXPECT_EQ(scripted.posted, c.posted) << c.choice;
        EXPECT_EQ(CTaskDlg::GetOpen(), nullptr);
    }
    // The answerer is a local, so it is unregistered before it goes out of scope, and ahead of the
    // assertion below, which would return early.
    SetUiAnswerer(nullptr);
    ASSERT_FALSE(answerer.asked.empty());
    EXPECT_EQ(answerer.asked[0].caption, "Quillora Task Window");
    // Six rows for the six buttons 101 to 105 and 107, in id order. The greyed MIDI row is still
    // listed, although choosing it posts nothing.
    EXPECT_EQ(answerer.asked[0].filters,
              (std::vector<std::string>{"Browse for Files", "Scan Music", "Recognize Scans", "New ZUD file",
                                        "MIDI to ZUD", "Image Editor"}));
}

TEST(TaskDlg, CloseTaskWindowEndsTheOpenWindow) {
    CloseTaskWindow(); // none open: nothing happens
    STaskWindow window;
    window.dialog.show();
    CloseTaskWindow();
    EXPECT_FALSE(window.dialog.isVisible());
    EXPECT_EQ(CTaskDlg::GetOpen(), nullptr);
    // Closing from outside ends the window without choosing a button, so no command goes out.
    EXPECT_TRUE(window.posted.empty());
}

TEST(TaskDlg, Picture) {
    STaskWindow window("/home/user/Scores/Song.zud");
    window.dialog.show();
    // Hovering first puts the button's highlight and its description into the picture.
    Move(window.dialog.GetButton(104));
    QApplication::processEvents();
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / "task-window.png";
    ASSERT_TRUE(window.dialog.grab().save(QString::fromStdString(picture.string())));
    std::printf("task window: %s\n", picture.string().c_str());
    // The pictures are compiled in: a button's picture is not blank.
    const QImage button = window.dialog.GetButton(101)->grab().toImage();
    // Compares the middle with a point near the corner: a button filled with one flat colour would
    // give the same pixel twice.
    EXPECT_NE(button.pixel(30, 30), button.pixel(1, 1));
}
