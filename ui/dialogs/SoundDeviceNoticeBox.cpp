/*
 * Registers a callback that shows the notice in a checked message box. The parent window is looked
 * up at each call, and the box's final check state goes back through checkState.
 */
#include "ui/dialogs/SoundDeviceNoticeBox.h"

#include <QApplication>

#include "midi/playback/SoundDeviceNotice.h"
#include "ui/dialogs/CheckedMessageBox.h"

void InstallNoSoundDeviceNoticeBox() {
    SetNoSoundDeviceNoticePresenter([](const std::string& caption, const std::string& text,
                                       const std::string& checkText, uint32_t style, int& checkState) {
        CCheckedMessageBox box(QApplication::activeWindow());
        const int result = box.Show(caption, text, checkText, style, checkState);
        checkState = box.GetCheckState();
        return result;
    });
}
