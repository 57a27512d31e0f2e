// The "Jukebox" dialog and the floating jukebox window, driven by their controls' object names, on an idle
// jukebox (nothing is opened or played here; the jukebox with real documents is tested with the application),
// with a picture of the dialog.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Jukebox.h"
#include "midi/playback/MidiPlayback.h"
#include "platform/PumpMessageTarget.h"
#include "platform/UiRequests.h"
#include "ui/playback/JukeboxDialog.h"

namespace {

// Drives a playlist object, the dialog that edits it and the small floating window that controls
// it, through real Qt widgets found by numeric object names. The helpers turn a control number
// into a widget, then read, select, click or send raw key and mouse events to it. The fixture
// answers file chooser questions from a script and drops the shared jukebox and MIDI playback
// after a test, so no list or pause leaks into the next. Messages between the windows are queued,
// and the tests count or deliver them by hand.
template <class T> T* Control(QWidget& window, int id) {
    T* control = window.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Answers the file chooser with the queued choices (an empty choice cancels) and keeps what it was asked.
class CFileScript final : public IUiAnswerer {
public:
    // An empty queue answers like an empty choice, with button 2 and no paths. The front is copied
    // before pop_front, which destroys the vector it was read from.
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        SUiAnswer answer;
        std::vector<std::string> paths = choices.empty() ? std::vector<std::string>{} : choices.front();
        if (!choices.empty())
            choices.pop_front();
        answer.button = paths.empty() ? 2 : 1;
        answer.paths = paths;
        return answer;
    }
    std::deque<std::vector<std::string>> choices;
    std::vector<SUiQuestion> asked;
};

// The loop condition tests the pointer, so a missing list gives no rows after Control has recorded
// the failure.
std::vector<std::string> Rows(QWidget& dialog) {
    std::vector<std::string> rows;
    QListWidget* list = Control<QListWidget>(dialog, CJukeboxDialog::kPlayList);
    for (int row = 0; list && row < list->count(); ++row)
        rows.push_back(list->item(row)->text().toStdString());
    return rows;
}

void Select(QWidget& dialog, int row) {
    Control<QListWidget>(dialog, CJukeboxDialog::kPlayList)->setCurrentRow(row);
}

// Qt ignores click() on a disabled button, so clicking a greyed control shows up as a missing
// effect, not as an error here.
void Click(QWidget& dialog, int id) {
    Control<QPushButton>(dialog, id)->click();
}

// Only the space bar carries text. sendEvent delivers at once, so the effect can be checked on the
// next line and the event may live on the stack.
void SendKey(QWidget* widget, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(widget, &event);
}

// The local point is worked out at the moment of sending, because the same global point maps to
// another local one once a drag has moved the window.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class JukeboxDialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiAnswerer(&script); }
    // The answerer is a member of this fixture, so the global pointer to it has to be cleared
    // before the fixture is destroyed.
    void TearDown() override {
        SetUiAnswerer(nullptr);
        DeleteJukebox();
        DeleteMidiPlayback();
    }
    CFileScript script;
};

} // namespace

TEST(JukeboxEntries, TheNameIsThePartAfterTheLastSeparatorOfEitherKind) {
    CJukebox jukebox;
    jukebox.GetPlayList() = {"/home/me/music/song.mid",
                             "C:\\Scores\\Sonata.zud",
                             "mixed/dir\\piece.xml",
                             "dir\\mixed/last.nif",
                             "plain.rmi",
                             "folder/"};
    // The last separator counts, whichever kind it is: the backslash in the third path, the slash
    // in the fourth. A path ending in a separator has an empty name.
    const char* names[] = {"song.mid", "Sonata.zud", "piece.xml", "last.nif", "plain.rmi", ""};
    for (int i = 0; i < jukebox.GetEntryCount(); ++i)
        EXPECT_EQ(jukebox.GetEntryName(i), names[i]) << i;
    EXPECT_EQ(jukebox.GetEntry(1), "C:\\Scores\\Sonata.zud");
    // The six entries have indexes 0 to 5, so these are the nearest ones outside on both sides.
    for (int outside : {-1, 6})
        EXPECT_EQ(jukebox.GetEntryName(outside), "") << outside;
    // The pause stays within 0-5 seconds.
    EXPECT_EQ(jukebox.GetPauseSeconds(), 2);
    // Each pair is the value given and the value kept: -1 rises to 0, 9 falls to 5, and the limits
    // themselves pass unchanged.
    for (const auto& [given, kept] : {std::pair{-1, 0}, std::pair{0, 0}, std::pair{5, 5}, std::pair{9, 5}}) {
        jukebox.SetPauseSeconds(given);
        EXPECT_EQ(jukebox.GetPauseSeconds(), kept) << given;
    }
}

TEST_F(JukeboxDialogTest, TheDialogEditsTheJukeboxsListAndStoresThePauseOnPlay) {
    // Set before the dialog is built, which copies it to the slider. 3 differs from the initial 2,
    // so a slider that ignored the jukebox would be noticed.
    GetJukebox(true)->SetPauseSeconds(3);
    CJukeboxDialog dialog;
    EXPECT_EQ(dialog.objectName(), "364");
    EXPECT_EQ(dialog.windowTitle(), "Jukebox");
    const struct {
        int id;
        const char* text;
    } buttons[] = {{1, "Play this list"}, {2, "Close Jukebox"}, {2012, "Add a file"},
                   {3, "Remove"},         {2017, "Move up"},    {2018, "Move down"}};
    for (const auto& button : buttons) {
        if (QPushButton* control = Control<QPushButton>(dialog, button.id)) {
            EXPECT_EQ(control->text(), button.text);
        }
    }
    QSlider* slider = Control<QSlider>(dialog, CJukeboxDialog::kPauseSlider);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 5);
    EXPECT_EQ(slider->value(), 3);
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_TRUE(Rows(dialog).empty());

    // "Add a file" takes several files at once, with the filters of the jukebox's formats.
    script.choices = {{"/music/a.mid", "C:\\music\\b.zud"}, {"/music/a.mid"}, {}};
    // Uses up the first queued choice, two files for one question. The other two serve the later
    // clicks: a.mid once more, then a cancel.
    Click(dialog, CJukeboxDialog::kAddFile);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, SUiQuestion::OpenFileChooser);
    EXPECT_EQ(script.asked[0].filter, 0);
    EXPECT_EQ(script.asked[0].filters,
              (std::vector<std::string>{"Quillora Files (*.zud)", "MIDI Files (*.rmi *.mid)", "NIFFs (*.nif)",
                                        "Music XML (*.xml *.musicxml *.mxl)", "All files (*.*)"}));
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a.mid", "b.zud"}));
    // Adding keeps the selection; cancelling adds nothing.
    Select(dialog, 1);
    Click(dialog, CJukeboxDialog::kAddFile);
    Click(dialog, CJukeboxDialog::kAddFile);
    // The same path may be listed twice; an added file goes to the end.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a.mid", "b.zud", "a.mid"}));
    EXPECT_EQ(dialog.GetSelection(), 1);
    EXPECT_EQ(GetJukebox(false)->GetPlayList(),
              (std::vector<std::string>{"/music/a.mid", "C:\\music\\b.zud", "/music/a.mid"}));

    // Moving keeps the moved entry selected and stops at the ends.
    Click(dialog, CJukeboxDialog::kMoveUp);
    // b.zud changes places with the entry above it, and the selection follows it from 1 to 0.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"b.zud", "a.mid", "a.mid"}));
    EXPECT_EQ(dialog.GetSelection(), 0);
    Click(dialog, CJukeboxDialog::kMoveUp);
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"b.zud", "a.mid", "a.mid"}));
    // Two steps carry b.zud from row 0 to row 2. The second one works only because the selection
    // followed the first.
    Click(dialog, CJukeboxDialog::kMoveDown);
    Click(dialog, CJukeboxDialog::kMoveDown);
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"a.mid", "a.mid", "b.zud"}));
    EXPECT_EQ(dialog.GetSelection(), 2);
    Click(dialog, CJukeboxDialog::kMoveDown);
    EXPECT_EQ(dialog.GetSelection(), 2);
    const std::string picture = std::string(QUILLORA_BUILD_DIR) + "/jukebox-dialog.png";
    // Showing the dialog and running its pending events lets layout and painting finish before the
    // picture is grabbed.
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(picture)));
    std::printf("%s\n", picture.c_str());

    // "Remove" with the same path listed twice removes the first of them, whichever is selected.
    GetJukebox(false)->GetPlayList() = {"/music/a.mid", "C:\\music\\b.zud", "/music/a.mid"};
    // The list was replaced directly in the jukebox, so the rows have to be filled again. The
    // argument selects row 2, the second a.mid.
    dialog.FillList(2);
    Click(dialog, CJukeboxDialog::kRemove);
    // Index 0 is gone although row 2 was selected, since the entry is looked up by its path and
    // the first match is taken.
    EXPECT_EQ(GetJukebox(false)->GetPlayList(),
              (std::vector<std::string>{"C:\\music\\b.zud", "/music/a.mid"}));
    EXPECT_EQ(dialog.GetSelection(), -1);
    Click(dialog, CJukeboxDialog::kRemove); // nothing selected: nothing goes
    EXPECT_EQ(GetJukebox(false)->GetEntryCount(), 2);

    // The pause is stored back only by "Play this list".
    slider->setValue(0);
    // The slider stands at 0 by now, yet the jukebox must still report 3 after closing.
    Click(dialog, CJukeboxDialog::kClose);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(GetJukebox(false)->GetPauseSeconds(), 3);
    // The first dialog has already finished as rejected, so a new one tests the accepting way. Its
    // 5 differs from the stored 3, which makes the storing visible.
    CJukeboxDialog again;
    Control<QSlider>(again, CJukeboxDialog::kPauseSlider)->setValue(5);
    Click(again, CJukeboxDialog::kPlay);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(GetJukebox(false)->GetPauseSeconds(), 5);
}

TEST_F(JukeboxDialogTest, TheFloatingWindowShowsTheJukeboxsNoticesAndTakesTheSpaceBar) {
    CJukebox* jukebox = GetJukebox(true);
    auto* floating = new CJukeboxFloating;
    EXPECT_EQ(CJukeboxFloating::GetInstance(), floating);
    EXPECT_EQ(floating->objectName(), "365");
    EXPECT_TRUE(floating->windowFlags() & Qt::FramelessWindowHint);
    QLabel* nowPlaying = Control<QLabel>(*floating, CJukeboxFloating::kNowPlaying);
    QLabel* nextUp = Control<QLabel>(*floating, CJukeboxFloating::kNextUp);
    QLabel* loading = Control<QLabel>(*floating, CJukeboxFloating::kLoading);
    auto* pause = Control<CJukeboxButton>(*floating, CJukeboxFloating::kPause);
    auto* stop = Control<CJukeboxButton>(*floating, CJukeboxFloating::kStop);
    ASSERT_TRUE(nowPlaying && nextUp && loading && pause && stop);
    EXPECT_EQ(loading->text(), "Loading. Please wait...");
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(stop->text(), "Stop");

    // Shown, it starts the list (posted to the jukebox's window).
    auto* jukeboxWindow = static_cast<CPumpMessageTarget*>(jukebox->GetWindow());
    floating->show();
    QApplication::processEvents();
    // The jukebox's messages are counted here, not delivered by hand: 1 after showing, 2 after the
    // space bar and 3 after Escape.
    EXPECT_EQ(jukeboxWindow->GetPostedCount(), 1u);
    EXPECT_FALSE(nowPlaying->isVisible());
    EXPECT_FALSE(loading->isVisible());

    // The jukebox's notices: loading shown and hidden; a refresh names the pieces, "----" where there is
    // none.
    auto* window = static_cast<CPumpMessageTarget*>(floating->GetWindow());
    // Posting only queues the notice; DeliverPosted runs its handler, so the label can be checked
    // straight afterwards.
    window->PostMessage(CJukebox::kNoticeLoading, 0, 0);
    window->DeliverPosted();
    EXPECT_TRUE(loading->isVisible());
    window->PostMessage(CJukebox::kNoticeLoaded, 0, 0);
    window->DeliverPosted();
    EXPECT_FALSE(loading->isVisible());
    // With a single entry there is a piece to play but no next one, which covers both kinds of
    // text in one refresh.
    jukebox->GetPlayList() = {"/music/only.mid"};
    window->PostMessage(CJukebox::kNoticeRefresh, 0, 0);
    window->DeliverPosted();
    EXPECT_TRUE(nowPlaying->isVisible());
    EXPECT_EQ(nowPlaying->text(), "only.mid");
    EXPECT_EQ(nextUp->text(), "----");

    // The space bar on a button is the window's Pause; the button is not clicked.
    QSignalSpy clicks(stop, &QPushButton::clicked);
    // Qt clicks a button when the space bar is released, so both halves are sent to show that no
    // click comes through.
    SendKey(stop, QEvent::KeyPress, Qt::Key_Space);
    SendKey(stop, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_EQ(jukeboxWindow->GetPostedCount(), 2u);
    EXPECT_EQ(CJukeboxFloating::GetInstance(), floating);

    // Dragging the face moves the window by the cursor's way.
    const QPoint start = floating->pos();
    // Taken in global coordinates before the move, so the offset added below is the cursor's way
    // on the screen, even while the window moves under it.
    const QPoint grip = floating->mapToGlobal(QPoint(3, 3));
    SendMouse(floating, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendMouse(floating, QEvent::MouseMove, grip + QPoint(30, 20), Qt::LeftButton);
    SendMouse(floating, QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::NoButton);
    EXPECT_EQ(floating->pos(), start + QPoint(30, 20));

    // Escape is Stop: the list stops, the "Jukebox..." command is posted and the window goes.
    QSignalSpy posted(floating, &CJukeboxFloating::CommandPosted);
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<CJukeboxFloating> watched(floating);
    SendKey(floating, QEvent::KeyPress, Qt::Key_Escape);
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toUInt(), 22445u);
    EXPECT_EQ(CJukeboxFloating::GetInstance(), nullptr);
    EXPECT_EQ(jukeboxWindow->GetPostedCount(), 3u);
    // The instance is cleared at once, but the object goes by a deferred delete, which
    // processEvents does not carry out outside a running event loop. It is therefore sent
    // explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}
