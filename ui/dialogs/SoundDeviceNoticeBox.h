#pragma once

// Shows the playback library's no-sound-device notice in the program's checked message box (owned by the
// active window). The application calls this once at start-up.
void InstallNoSoundDeviceNoticeBox();
