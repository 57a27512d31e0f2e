#include "ui/dialogs/PalCustomDialogs.h"

// SKELETON: the palette manager slice replaces these with the dialogs.

bool RunCustomRestDialog(uint16_t&) {
    return false;
}

bool RunCustomTimeSignatureDialog(uint16_t&, uint16_t&) {
    return false;
}

bool RunCustomRhythmicGroupDialog(uint16_t&, uint16_t&) {
    return false;
}
