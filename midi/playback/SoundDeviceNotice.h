#pragma once

#include <cstdint>
#include <functional>
#include <string>

class IPropertiesOwner;

// The notice that playback runs silently because the machine has no sound device: neither an ALSA sequencer
// output port nor an audio device for the built-in synthesizer.

// Program setting (bool, default on): the notice is shown. Its check box turns it off.
constexpr int32_t kSettingNoSoundDeviceNotice = 1445;
// "No sound device was found. ..." and the check box's "Do not display this dialog box in the future".
constexpr uint32_t kNoSoundDeviceTextId = 44230;
constexpr uint32_t kDoNotDisplayAgainTextId = 30;

// Called when playback starts. The first time in a run that it starts with neither a port nor an audio
// device, and while the setting is on, shows the notice (a message box with a check box, OK only); the
// ticked box turns the setting off. Answers true when the notice was shown. The settings may be null (the
// notice then shows once and nothing is stored). Any thread: the box is shown on the user-interface thread.
bool NoticeNoSoundDevice(IPropertiesOwner* programSettings, bool hasPort, bool hasAudioDevice);

// The same with what the machine offered when playback last opened its devices (SystemDevices.h).
bool NoticeNoSoundDevice(IPropertiesOwner* programSettings);

// Lets the next start show the notice again, as in a new run (tests).
void ResetNoSoundDeviceNotice();

// What shows a message box with a check box: caption, text, check-box text, style; the check state goes in
// and comes out through checkState; answers the box's result code. The application installs one that shows
// its checked message box; a scripted answerer (platform/UiRequests.h) answers before it is asked. Without
// either, a plain message box is shown and the box counts as unticked.
using CheckedBoxPresenter = std::function<int(const std::string& caption, const std::string& text,
                                              const std::string& checkText, uint32_t style, int& checkState)>;
void SetNoSoundDeviceNoticePresenter(CheckedBoxPresenter presenter);
