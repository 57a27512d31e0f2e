#pragma once

#include <cstdint>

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
};

// Installs the process-wide preview (null removes it). The caller keeps the object alive while installed.
void SetNotePreview(INotePreview* preview);
INotePreview* GetNotePreview();
