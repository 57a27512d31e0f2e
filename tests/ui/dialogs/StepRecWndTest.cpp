// The step-entry keypad window: its fit to the picture, keys and clicks as the commands step entry receives,
// the lit and current buttons, Close, and a picture of it in the build tree.

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "midi/playback/MidiRecorder.h"
#include "ui/dialogs/BtnBmpStatic.h"
#include "ui/dialogs/StepRecWnd.h"

namespace fs = std::filesystem;

namespace {

// A keypad window whose commands to step entry are recorded.
struct SKeypad {
    SKeypad() : window([this](uint32_t command) { sent.push_back(command); }) {}
    CBtnBmpStatic* Picture() const { return window.GetPicture(); }
    std::vector<uint32_t> sent;
    CStepRecWnd window;
};

QPoint Centre(const CBtnBmpStatic* picture, int button) {
    const CBtnData& data = picture->GetButtons()[size_t(button)];
    return QPoint((data.left + data.right) / 2, (data.top + data.bottom) / 2);
}

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(StepRecWnd, TheWindowFitsItsPicture) {
    SKeypad keypad;
    EXPECT_FALSE(keypad.window.isVisible()) << "made hidden: step entry shows it";
    EXPECT_EQ(keypad.window.windowTitle(), "Step Time Recording Keyboard");
    EXPECT_EQ(keypad.window.GetCheckBox()->text(), "Do not display this window in the future");
    EXPECT_EQ(keypad.Picture()->GetButtons().size(), 20u);
    const QRect picture = keypad.Picture()->geometry();
    EXPECT_EQ(picture.size(), QSize(296, 300));
    const QRect check = keypad.window.GetCheckBox()->geometry();
    const QRect close = keypad.window.GetCloseButton()->geometry();
    EXPECT_GT(check.top(), picture.bottom());
    EXPECT_EQ(check.width(), picture.width());
    EXPECT_GT(close.top(), check.bottom());
    EXPECT_EQ(close.right(), picture.right());
    EXPECT_TRUE(keypad.window.rect().contains(close));
}

TEST(StepRecWnd, KeysSendTheirCommandsAndLightTheirButtons) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t command;
        int lit;     // the button lit while the key is down, -1 none
        int current; // the current button afterwards
    } cases[] = {
        {Qt::Key_1, Qt::KeypadModifier, 317, 9, 9},        {Qt::Key_2, Qt::KeypadModifier, 318, 10, 10},
        {Qt::Key_Right, Qt::ControlModifier, 327, 18, 10}, {Qt::Key_Right, Qt::NoModifier, 325, 15, 10},
        {Qt::Key_Left, Qt::ControlModifier, 326, 17, 10},  {Qt::Key_Return, Qt::NoModifier, 325, 16, 10},
        {Qt::Key_Enter, Qt::KeypadModifier, 325, 16, 10},  {Qt::Key_Plus, Qt::KeypadModifier, 327, 19, 10},
        {Qt::Key_Period, Qt::KeypadModifier, 323, 13, 10}, {Qt::Key_Delete, Qt::NoModifier, 323, -1, 10},
        {Qt::Key_9, Qt::NoModifier, 315, -1, 10}, // the main keyboard's 9
        {Qt::Key_Slash, Qt::KeypadModifier, 310, 0, 0},    {Qt::Key_0, Qt::KeypadModifier, 316, 12, 12},
    };
    SKeypad keypad;
    for (const Case& c : cases) {
        keypad.sent.clear();
        QTest::keyPress(&keypad.window, c.key, c.modifiers);
        EXPECT_EQ(keypad.sent, std::vector<uint32_t>{c.command}) << c.key;
        EXPECT_EQ(keypad.Picture()->GetKey(), c.lit) << c.key;
        QTest::keyRelease(&keypad.window, c.key, c.modifiers);
        EXPECT_EQ(keypad.sent, std::vector<uint32_t>{c.command}) << "sent once: " << c.key;
        EXPECT_EQ(keypad.Picture()->GetKey(), -1) << c.key;
        EXPECT_EQ(keypad.Picture()->GetCurrent(), c.current) << c.key;
    }
}

TEST(StepRecWnd, KeysOutsideTheTableGoOnAsUsual) {
    SKeypad keypad;
    // A letter stays a letter, and the main keyboard's digits other than 9 are not keypad keys.
    for (const auto& [key, text] : {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_2, "2"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        EXPECT_FALSE(StepKeypadPreTranslate(&keypad.window, &press));
        QTest::keyClick(&keypad.window, key);
    }
    EXPECT_TRUE(keypad.sent.empty());
    EXPECT_EQ(keypad.Picture()->GetKey(), -1);
    QKeyEvent keypadTwo(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier, "2");
    EXPECT_FALSE(StepKeypadPreTranslate(nullptr, &keypadTwo)) << "no keypad window: nothing is taken";
}

TEST(StepRecWnd, ClicksSendTheButtonReleasedOnOnly) {
    SKeypad keypad;
    CBtnBmpStatic* picture = keypad.Picture();
    // A click on keypad 3's button.
    Mouse(picture, QEvent::MouseButtonPress, Centre(picture, 11), Qt::LeftButton);
    EXPECT_EQ(picture->GetPressed(), 11);
    EXPECT_EQ(picture->GetCurrent(), 11);
    Mouse(picture, QEvent::MouseButtonRelease, Centre(picture, 11), Qt::NoButton);
    EXPECT_EQ(keypad.sent, std::vector<uint32_t>{319});
    EXPECT_EQ(picture->GetPressed(), -1);
    EXPECT_EQ(picture->GetHover(), 11);

    // Dragging from one button to another and releasing there sends nothing; the pressed look is on only
    // while the pointer is over the pressed button.
    keypad.sent.clear();
    Mouse(picture, QEvent::MouseButtonPress, Centre(picture, 14), Qt::LeftButton);
    Mouse(picture, QEvent::MouseMove, Centre(picture, 15), Qt::LeftButton);
    EXPECT_FALSE(picture->IsPressedLook());
    Mouse(picture, QEvent::MouseMove, Centre(picture, 14), Qt::LeftButton);
    EXPECT_TRUE(picture->IsPressedLook());
    Mouse(picture, QEvent::MouseMove, Centre(picture, 15), Qt::LeftButton);
    Mouse(picture, QEvent::MouseButtonRelease, Centre(picture, 15), Qt::NoButton);
    EXPECT_TRUE(keypad.sent.empty());
    EXPECT_EQ(picture->GetPressed(), -1);
    EXPECT_EQ(picture->GetHover(), 15);

    // Hovering: the button under the pointer, none between buttons.
    Mouse(picture, QEvent::MouseMove, Centre(picture, 19), Qt::NoButton);
    EXPECT_EQ(picture->GetHover(), 19);
    EXPECT_TRUE(picture->IsCaptured());
    Mouse(picture, QEvent::MouseMove, QPoint(50, 5), Qt::NoButton);
    EXPECT_EQ(picture->GetHover(), -1);
    EXPECT_FALSE(picture->IsCaptured());
}

TEST(StepRecWnd, CloseHidesTheWindowAndTheKeysStillWork) {
    SKeypad keypad;
    keypad.window.show();
    keypad.window.GetCheckBox()->setChecked(true);
    keypad.window.GetCloseButton()->click();
    EXPECT_FALSE(keypad.window.isVisible());
    EXPECT_EQ(keypad.window.GetCheck(), 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5");
    EXPECT_TRUE(StepKeypadPreTranslate(&keypad.window, &press));
    EXPECT_EQ(keypad.sent, std::vector<uint32_t>{321});
    EXPECT_EQ(keypad.Picture()->GetCurrent(), 7);
    // Esc hides it as Close does.
    keypad.window.show();
    QTest::keyClick(&keypad.window, Qt::Key_Escape);
    EXPECT_FALSE(keypad.window.isVisible());
}

TEST(StepRecWnd, StepTimeOpensTheKeypadShownAndClosesItAtTheEnd) {
    InstallStepRecWndOpener();
    CMidiRecorder recorder(nullptr);
    EXPECT_EQ(GetOpenStepRecWnd(), nullptr);
    recorder.Begin(CMidiRecorder::kTypeStep);
    CStepRecWnd* keypad = GetOpenStepRecWnd();
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->isVisible());
    EXPECT_EQ(keypad->parentWidget(), nullptr);
    EXPECT_TRUE(recorder.IsStepWindowOpen());
    // Its commands reach step entry (which has no transport here and ignores them).
    EXPECT_TRUE(keypad->SendToStepEntry(318));
    recorder.End();
    EXPECT_EQ(GetOpenStepRecWnd(), nullptr);
    EXPECT_FALSE(recorder.IsStepWindowOpen());
    SetStepRecWindowOpener({});
}

TEST(StepRecWnd, Picture) {
    SKeypad keypad;
    keypad.window.show();
    CBtnBmpStatic* picture = keypad.Picture();
    // The pointer over keypad 8, keypad 4 held down, the quarter current.
    Mouse(picture, QEvent::MouseMove, Centre(picture, 4), Qt::NoButton);
    QTest::keyPress(&keypad.window, Qt::Key_Right, Qt::ControlModifier);
    QApplication::processEvents();
    const QImage shown = picture->Render();
    // The lit button is drawn pressed: its top-left edge grey, the hovered one's white.
    EXPECT_EQ(QColor(shown.pixel(59, 153)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(shown.pixel(151, 51)), QColor(255, 255, 255));
    const fs::path file = fs::path(QUILLORA_BUILD_DIR) / "keypad.png";
    ASSERT_TRUE(keypad.window.grab().save(QString::fromStdString(file.string())));
    std::printf("keypad window: %s\n", file.string().c_str());
    QTest::keyRelease(&keypad.window, Qt::Key_Right, Qt::ControlModifier);
}
