#pragma once

#include <cstdint>

// SKELETON: the tempo dialog (metronome mark: beat value, dots and beats per minute) comes with the dialogs
// slice, as a model plus a thin Qt dialog run through the program's modal seam.
struct STempoDialogValues {
    // Beat value index as the tempo marks store it (4 = quarter), dots, beats per minute.
    int32_t beatValue = 4;
    int32_t dots = 0;
    int32_t bpm = 120;
};

// Runs the tempo dialog on the values; true on OK (the values then hold the user's choice).
bool RunTempoDialog(STempoDialogValues& values);
