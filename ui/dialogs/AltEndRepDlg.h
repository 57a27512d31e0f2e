#pragma once

#include <cstdint>

// SKELETON: the alternative-ending dialog comes with the dialogs slice.

// Runs the alternative-ending dialog on the ending-number mask (bit k: ending k + 1); true on OK.
bool RunAltEndingDialog(uint32_t& mask);
