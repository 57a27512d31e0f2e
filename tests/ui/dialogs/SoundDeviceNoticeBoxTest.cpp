/*
 * Drives the notice for a missing sound device through its real modal box and checks what the user
 * sees and what the tick box does to the setting. The call that raises the notice blocks in the
 * box's own event loop, so a timer queued beforehand does the user's part from inside it. The
 * lambda copies texts and a picture into locals, which are checked once the box has closed.
 */
#include "ui/dialogs/SoundDeviceNoticeBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include <gtest/gtest.h>

#include "midi/playback/SoundDeviceNotice.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"

// The notice as the user sees it: the program's checked message box with OK alone; ticking its box and
// pressing OK turns the notice off.
TEST(SoundDeviceNoticeBox, TickedBoxTurnsTheNoticeOff) {
    // With no scripted answerer set, the question reaches a real widget that the timer can find.
    SetUiAnswerer(nullptr);
    ResetNoSoundDeviceNotice();
    InstallNoSoundDeviceNoticeBox();
    IPropertiesOwner settings;
    settings.CreateSettingSet(false);
    settings.AddBool(kSettingNoSoundDeviceNotice, false, true);

    QImage shot;
    std::vector<std::string> buttons;
    std::string text, check;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<CCheckedMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->isVisible())
                buttons.push_back(button->text().toStdString());
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                text = label->text().toStdString();
        auto* checkBox = box->findChild<QCheckBox*>("checkBox");
        ASSERT_NE(checkBox, nullptr);
        check = checkBox->text().toStdString();
        checkBox->click();
        // Grabbed after the tick and before OK, so the picture shows the ticked box while it is
        // still open.
        shot = box->grab().toImage();
        QTest::mouseClick(box->findChild<QPushButton*>("button1"), Qt::LeftButton);
    });
    EXPECT_TRUE(NoticeNoSoundDevice(&settings, false, false));
    EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
    EXPECT_NE(text.find("No sound device was found"), std::string::npos) << text;
    EXPECT_EQ(check, "Do not display this dialog box in the future");
    EXPECT_FALSE(settings.GetSettingBool(kSettingNoSoundDeviceNotice));

    const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(png);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString((png / "no-sound-device-notice.png").string())));

    // The presenter and the notice's state outlive this test, so both are put back for the tests
    // that follow.
    SetNoSoundDeviceNoticePresenter({});
    ResetNoSoundDeviceNotice();
}
