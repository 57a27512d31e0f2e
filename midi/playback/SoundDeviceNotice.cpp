/*
 * Warns the user once per run that playback has neither an output port nor an audio device.
 * NoticeNoSoundDevice decides whether the notice is due, AskChecked shows it on the user-interface
 * thread, and a ticked box is stored as a setting that stops later notices. The question goes to a
 * scripted answerer first, then to the installed presenter, then to a plain message box.
 */
#include "midi/playback/SoundDeviceNotice.h"

#include <atomic>
#include <mutex>

#include "midi/playback/engine/SystemDevices.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"

namespace {

constexpr uint32_t kProgramTitleId = 57344;

std::atomic<bool> g_shownThisRun{false};
std::mutex g_presenterMutex;
CheckedBoxPresenter g_presenter;

// Asks on the user-interface thread; answers the check state the user left.
int AskChecked(const std::string& text, const std::string& checkText) {
    const uint32_t style = MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation;
    int checkState = 0;
    // The lambda writes checkState by reference, so it has to finish before AskChecked returns.
    RunOnUiThread([&]() -> int {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::CheckedMessageBox;
            question.text = text;
            question.caption = LoadString(kProgramTitleId);
            question.style = style;
            question.checkText = checkText;
            question.checkState = 0;
            question.buttons.push_back(GetMessageBoxButtonLabel(style, 1));
            SUiAnswer answer = answerer->Answer(question);
            checkState = answer.checkState;
            return answer.button;
        }
        // Copied under the lock but called outside it, so an open dialog does not block
        // SetNoSoundDeviceNoticePresenter.
        CheckedBoxPresenter presenter;
        {
            std::lock_guard lock(g_presenterMutex);
            presenter = g_presenter;
        }
        if (presenter)
            return presenter(LoadString(kProgramTitleId), text, checkText, style, checkState);
        // This box has no check box: checkState stays 0 and the setting is left alone.
        return MessageBoxText(text, {}, style);
    });
    return checkState;
}

} // namespace

bool NoticeNoSoundDevice(IPropertiesOwner* programSettings, bool hasPort, bool hasAudioDevice) {
    // These tests come before the exchange below, so a start that needs no notice does not use up
    // the run's only showing.
    if (hasPort || hasAudioDevice)
        return false;
    if (programSettings && !programSettings->GetSettingBool(kSettingNoSoundDeviceNotice))
        return false;
    // Once per run, whichever thread gets here first.
    if (g_shownThisRun.exchange(true))
        return false;
    const int checkState = AskChecked(LoadString(kNoSoundDeviceTextId), LoadString(kDoNotDisplayAgainTextId));
    if (checkState != 0 && programSettings)
        programSettings->SetSettingBool(kSettingNoSoundDeviceNotice, false);
    return true;
}

bool NoticeNoSoundDevice(IPropertiesOwner* programSettings) {
    return NoticeNoSoundDevice(programSettings, SystemHasAlsaOutputPort(), SystemSynthHasAudioDevice());
}

void ResetNoSoundDeviceNotice() {
    g_shownThisRun = false;
}

void SetNoSoundDeviceNoticePresenter(CheckedBoxPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}
