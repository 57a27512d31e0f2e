#pragma once

#include <cstdint>

class CMidiInstrument;
class CMidiTrack;

// The playback service by which note heads let the user hear a pitch while it is edited. The playback
// subsystem installs its implementation once at start-up (SetNotePreview); until one is installed, and in
// programs without playback, GetNotePreview answers null and nothing sounds.
class INotePreview {
public:
    virtual ~INotePreview() = default;
    // Sounds one note at once, with velocity 85, on the output device and channel of the track, for the
    // duration in the track's ticks.
    virtual void PlayNotePreview(int32_t key, int32_t duration, CMidiTrack* track) = 0;
    // Ends any sounding preview, then sounds the key with velocity 85 through the instrument. With hold the
    // note sounds until EndPreview or the next preview; otherwise it stops by itself after the duration, and
    // a duration of 0 or below sounds nothing. The playback controller implements it; this default, for
    // previews without devices, sounds nothing.
    virtual void PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold) {
        (void)key, (void)duration, (void)instrument, (void)hold;
    }
    // Stops the sounding preview note, if any (the playback controller's; this default has none).
    virtual void EndPreview() {}
};

// Installs the process-wide preview (null removes it). The caller keeps the object alive while installed.
void SetNotePreview(INotePreview* preview);
INotePreview* GetNotePreview();

// The installed preview's hold form and stop (see INotePreview); nothing sounds while none is installed.
void PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold);
void EndPreview();
