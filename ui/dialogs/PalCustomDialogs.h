#pragma once

#include <cstdint>

// SKELETON: the three custom-value dialogs of the palettes come with the palette manager slice.

// Each runs its dialog on the values; true on OK.
bool RunCustomRestDialog(uint16_t& count);
bool RunCustomTimeSignatureDialog(uint16_t& numerator, uint16_t& denominator);
bool RunCustomRhythmicGroupDialog(uint16_t& divisions, uint16_t& value);
