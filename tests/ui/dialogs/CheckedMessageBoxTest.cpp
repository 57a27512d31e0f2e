/*
 * Exercises the modal message box that carries a check box, partly as a real Qt dialog and partly
 * as plain arithmetic. The dialog tests queue the user's clicks and keys first and then enter the
 * blocking show call, whose return value names the button pressed. One test puts a scripted
 * answerer in place of the user and reads back what it was asked. The layout test feeds fixed
 * metrics to the geometry function, so its pixel numbers do not depend on fonts or a screen. The
 * last test saves a picture and compares the rectangles of the controls.
 */
#include "ui/dialogs/CheckedMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"

namespace {

// Runs the show operation while the action plays the user's part once the box is open.
template <class TShow, class TAction> int RunWith(CCheckedMessageBox& box, TShow show, TAction action) {
    // The show call blocks in its own event loop, so the action has to be queued before it; the
    // zero timer fires once that loop runs. With the box as context object, the timer is dropped
    // if the box dies first. The action is copied, but what it captured by reference lives in the
    // test, which waits for the show call to return.
    QTimer::singleShot(0, &box, [&box, action] {
        // A failed wait is recorded without leaving the lambda, because the action is what closes
        // the box and lets the show call return.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        action(box);
    });
    return show();
}

QPushButton* Button(CCheckedMessageBox& box, int index) {
    // The object names count from 1, so callers with an index from 0 add one.
    return box.findChild<QPushButton*>(QString("button%1").arg(index));
}

// Fixed metrics: every character 10 pixels wide, t = 16.
SCheckedBoxMetrics FixedMetrics() {
    SCheckedBoxMetrics m;
    m.charHeight = 16;
    // Ten pixels per byte needs no font: "check" is 50 wide and "Discard" 70.
    m.textWidth = [](std::string_view line) { return int(line.size()) * 10; };
    m.checkMarkWidth = m.checkMarkHeight = 13;
    m.edgeWidth = m.edgeHeight = 2;
    m.iconWidth = m.iconHeight = 32;
    m.buttonWidth = 78;
    m.buttonHeight = 28;
    m.frameWidth = m.frameHeight = 3;
    m.captionHeight = 20;
    m.desktop = {0, 0, 1000, 800};
    return m;
}

} // namespace

// Runs a style once per button and once more for Esc and the close request, with a new box each
// time.
TEST(CheckedMessageBox, EveryStyleHasItsLabelsAndResults) {
    struct SCase {
        uint32_t style;
        std::vector<std::string> labels;
        std::vector<int> results;
        int escape; // 0: Esc does nothing
    } cases[] = {
        {0, {"OK"}, {1}, 0},
        {1, {"OK", "Cancel"}, {1, 2}, 2},
        {2, {"Abort", "Retry", "Ignore"}, {3, 4, 5}, 4},
        {3, {"Yes", "No", "Cancel"}, {6, 7, 2}, 7},
        {4, {"Yes", "No"}, {6, 7}, 7},
        {5, {"Retry", "Cancel"}, {4, 2}, 2},
        {6, {"OK"}, {1}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.style);
        for (size_t i = 0; i < c.results.size(); ++i) {
            CCheckedMessageBox box;
            std::vector<std::string> shown;
            int checkAfter = -1;
            // The starting check state alternates with the button: 0 for the first, 1 for the
            // second, 0 for the third. After the one click on the check box it must read 1, 0, 1.
            int result = RunWith(
                box, [&] { return box.Show("Caption", "Text", "Check", c.style, int(i % 2)); },
                [&](CCheckedMessageBox& open) {
                    // Visibility has to be read while the box is open, since a child of a hidden
                    // window counts as not visible. Hidden buttons still exist and can be looked
                    // up.
                    for (int b = 1; b <= 3; ++b)
                        if (Button(open, b)->isVisible())
                            shown.push_back(Button(open, b)->text().toStdString());
                    // Toggle the check box, so the state read back must come from the box.
                    open.findChild<QCheckBox*>("checkBox")->click();
                    QTest::mouseClick(Button(open, int(i) + 1), Qt::LeftButton);
                });
            checkAfter = box.GetCheckState();
            EXPECT_EQ(shown, c.labels);
            EXPECT_EQ(result, c.results[i]);
            EXPECT_EQ(checkAfter, i % 2 == 0 ? 1 : 0); // read back after every button, Cancel included
        }
        CCheckedMessageBox box;
        bool stayedOpen = false;
        int result = RunWith(
            box, [&] { return box.Show("Caption", "Text", "Check", c.style, 0); },
            [&](CCheckedMessageBox& open) {
                // Where Esc has a result, the key already ends the box. Styles 0 and 6 must
                // survive both the key and the close request, and are then ended by button 1,
                // without which the show call would not return.
                QTest::keyClick(&open, Qt::Key_Escape);
                open.close();
                stayedOpen = open.isVisible();
                if (stayedOpen)
                    QTest::mouseClick(Button(open, 1), Qt::LeftButton);
            });
        EXPECT_EQ(stayedOpen, c.escape == 0);
        // Style 0 stays open and returns 1 from its OK button; style 2 has no Cancel, and Esc
        // gives 4, the result of Retry.
        EXPECT_EQ(result, c.escape == 0 ? 1 : c.escape);
    }
}

TEST(CheckedMessageBox, CustomButtonsDefaultButtonAndArming) {
    CCheckedMessageBox box;
    int result = RunWith(
        box, [&] { return box.ShowCustom(24601, 24602, 30, "Apply", "Discard", nullptr, 0); },
        [](CCheckedMessageBox& open) {
            EXPECT_EQ(Button(open, 1)->text(), "Apply");
            EXPECT_FALSE(Button(open, 3)->isVisible());
            QTest::mouseClick(Button(open, 2), Qt::LeftButton);
        });
    EXPECT_EQ(result, 7);
    // A finished show operation does not leave the box ready for another run, so DoModal alone
    // returns -1, just as on a box that was never shown.
    EXPECT_EQ(box.DoModal(), -1); // closed: needs a new show operation

    CCheckedMessageBox single;
    // A null second label ends the row: "Third" is given but its button stays hidden.
    result = RunWith(
        single, [&] { return single.ShowCustom(24601, 24602, 30, "Only", nullptr, "Third", 0); },
        [](CCheckedMessageBox& open) {
            EXPECT_TRUE(Button(open, 1)->isVisible());
            EXPECT_FALSE(Button(open, 2)->isVisible());
            EXPECT_FALSE(Button(open, 3)->isVisible());
            QTest::mouseClick(Button(open, 1), Qt::LeftButton);
        });
    EXPECT_EQ(result, 1);

    CCheckedMessageBox unarmed;
    EXPECT_EQ(unarmed.DoModal(), -1);

    // A default button of 3 takes the focus and Enter presses it.
    CCheckedMessageBox third;
    third.SetDefaultButton(3);
    result = RunWith(
        third, [&] { return third.Show("C", "T", "X", 3, 0); },
        [](CCheckedMessageBox& open) {
            EXPECT_TRUE(Button(open, 3)->isDefault());
            EXPECT_TRUE(Button(open, 3)->hasFocus());
            // The key goes to whatever holds the focus, as a real key press would, so the result 2
            // of Cancel depends on the focus and the default button agreeing.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    EXPECT_EQ(result, 2);

    // Disabled by the mask, button 2 neither takes the default nor answers; button 1 stays the default.
    CCheckedMessageBox masked;
    masked.SetDefaultButton(2);
    // Bit 0 stands for button 1, bit 1 for button 2 and bit 2 for button 3. The value 5 leaves bit
    // 1 clear, which disables button 2.
    masked.SetEnabledButtons(4 | 1);
    result = RunWith(
        masked, [&] { return masked.Show("C", "T", "X", 3, 0); },
        [](CCheckedMessageBox& open) {
            EXPECT_FALSE(Button(open, 2)->isEnabled());
            EXPECT_FALSE(Button(open, 2)->isDefault());
            EXPECT_TRUE(Button(open, 1)->isDefault());
            QTest::mouseClick(Button(open, 2), Qt::LeftButton);
            // The click on the disabled button must leave the box open; otherwise the following
            // click on button 1 would not be what yields 6.
            EXPECT_TRUE(open.isVisible());
            QTest::mouseClick(Button(open, 1), Qt::LeftButton);
        });
    EXPECT_EQ(result, 6);
}

TEST(CheckedMessageBox, ScriptedAnswererGivesButtonAndCheckState) {
    struct CAnswerer : IUiAnswerer {
        SUiAnswer Answer(const SUiQuestion& question) override {
            // The question is kept before replying, so the test can look at it after the call. The
            // reply is button result 7 and check state 1.
            asked = question;
            return {7, 1, {}};
        }
        SUiQuestion asked;
    } answerer;
    SetUiAnswerer(&answerer);
    int check = 0;
    // The check state goes in as 0 and must come back as the answerer's 1. The added 0x20 leaves
    // the buttons of style 4 as they are, Yes and No.
    int result = CheckedMessageBox(24601, 24602, 63051, 4 | 0x20, &check);
    // The answerer is a local object, so it is taken out before it goes out of scope.
    SetUiAnswerer(nullptr);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(check, 1);
    EXPECT_EQ(answerer.asked.kind, SUiQuestion::CheckedMessageBox);
    EXPECT_EQ(answerer.asked.checkText, "Don't show this window again");
    EXPECT_EQ(answerer.asked.buttons, (std::vector<std::string>{"Yes", "No"}));
}

TEST(CheckedMessageBoxLayout, FollowsTheMetrics) {
    const SCheckedBoxMetrics m = FixedMetrics();
    SCheckedBoxInput input;
    input.text = "a\r\nb";
    input.checkText = "check";
    input.style = 4;
    SCheckedBoxLayout layout = ComputeCheckedMessageBoxLayout(input, m);
    // The text "a\r\nb" counts as three lines, which gives 3 * 16 = 48 pixels of height.
    EXPECT_EQ(layout.lineCount, 3);
    EXPECT_EQ(layout.textHeight, 48);
    // Centred on the desktop.
    EXPECT_EQ(layout.window.x, (1000 - layout.window.width) / 2);
    // With the sizes checked below, 210 by 198, the window stands at x = 395 and y = 301.
    EXPECT_EQ(layout.window.y, (800 - layout.window.height) / 2);
    // X = max(B = 2w + t = 172, W + I + 2t = 74, C = 50 + 30 + 2 = 82); window = X + 2t + 2 frame.
    EXPECT_EQ(layout.window.width, 172 + 32 + 6);
    EXPECT_EQ(layout.window.height, 20 + 48 + (64 + 6) + 28 + 32);
    EXPECT_FALSE(layout.widened);

    // One "\n" in a custom label: every button h + (3h + 2) / 4 high.
    input.customTexts = true;
    input.buttonTexts = {"two\nlines", "No", ""};
    layout = ComputeCheckedMessageBoxLayout(input, m);
    for (const SBoxRect& button : layout.buttons)
        EXPECT_EQ(button.height, 28 + (3 * 28 + 2) / 4);

    // A long custom label on a style-0 box is not widened.
    input.style = 0;
    input.buttonTexts = {"A very long label indeed", "", ""};
    layout = ComputeCheckedMessageBoxLayout(input, m);
    // The label has 24 characters and would need 240 pixels, yet the button keeps the plain width
    // of 78.
    EXPECT_EQ(layout.buttons[0].width, 78);
    EXPECT_FALSE(layout.widened);

    // Widened buttons (style 3) are spread again by the gap rule: "Discard" is 70 + h = 98 wide.
    input.style = 3;
    input.buttonTexts = {"Discard", "No", "End"};
    layout = ComputeCheckedMessageBoxLayout(input, m);
    ASSERT_TRUE(layout.widened);
    EXPECT_EQ(layout.window.width, 3 * 78 + 2 * 16 + 32 + 6); // wide enough already
    EXPECT_EQ(layout.buttons[0].width, 98);
    EXPECT_EQ(layout.buttons[1].width, 78);
    // The spare width is cut into six parts: two left of the row, one between neighbours and two
    // on the right. Here (304 - 254) / 6 = 8, so the buttons start at 16, 122 and 208.
    int gap = (layout.window.width - 98 - 78 - 78) / 6;
    EXPECT_EQ(layout.buttons[0].x, 2 * gap);
    EXPECT_EQ(layout.buttons[1].x, 2 * gap + 98 + gap);
    EXPECT_EQ(layout.buttons[2].x, layout.buttons[1].x + 78 + gap);

    // Labels too wide for the window: the window grows, so every button stays inside it.
    input.buttonTexts = {"A very long label indeed", "Another long label", "Cancel"};
    layout = ComputeCheckedMessageBoxLayout(input, m);
    // The labels take 240, 180 and 60 pixels, plus 28 each. A gap of 8 puts the third button at 16
    // + 268 + 8 + 208 + 8 = 508, and it ends at 596.
    gap = (layout.window.width - 268 - 208 - 88) / 6;
    EXPECT_EQ(gap, 8);
    EXPECT_EQ(layout.buttons[0].x, 16);
    EXPECT_LE(layout.buttons[2].x + layout.buttons[2].width, layout.window.width);
}

TEST(CheckedMessageBox, ScreenshotOfAYesNoBoxWithACheckBox) {
    CCheckedMessageBox box;
    QImage shot;
    QRect icon, text, check, yes, no;
    // Starts as true so that the check at the end fails if the action never ran.
    bool thirdVisible = true;
    RunWith(
        box, [&] { return box.ShowIds(24601, 24602, 63051, 4 | 0x20, 1); },
        [&](CCheckedMessageBox& open) {
            shot = open.grab().toImage();
            icon = open.findChild<QLabel*>("icon")->geometry();
            text = open.findChild<QLabel*>("text")->geometry();
            check = open.findChild<QCheckBox*>("checkBox")->geometry();
            yes = Button(open, 1)->geometry();
            no = Button(open, 2)->geometry();
            thirdVisible = Button(open, 3)->isVisible();
            QTest::mouseClick(Button(open, 1), Qt::LeftButton);
        });
    const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(png);
    ASSERT_TRUE(shot.save(QString::fromStdString((png / "checked-message-box.png").string())));
    // Widget rectangles are in logical units while the image is in device pixels; at a ratio of 2
    // the image is twice as large, so its size is divided back.
    const QRect client(QPoint(0, 0), shot.size() / shot.devicePixelRatio());
    for (const QRect& r : {icon, text, check, yes, no})
        EXPECT_TRUE(client.contains(r)) << r.x() << "," << r.y();
    EXPECT_FALSE(thirdVisible);
    // QRect::right() and bottom() name the last pixel inside, so the strict comparison still
    // allows controls that touch.
    EXPECT_LT(icon.right(), text.left());  // icon left of the text
    EXPECT_LT(text.bottom(), check.top()); // check box under the text
    EXPECT_LT(check.bottom(), yes.top());  // buttons under the check box
    EXPECT_EQ(yes.top(), no.top());        // on one row
    EXPECT_LT(yes.right(), no.left());
}
