#pragma once

#include <cstdint>

#include "midi/playback/KeyboardPlayer.h"

class QEvent;
class QKeyEvent;

// The computer-keyboard player works with the virtual-key codes that settings 1301-1428 store (a US layout:
// letters and digits by their upper-case character, the punctuation keys by their VK_OEM codes). These turn
// Qt's key events into those codes.

// The virtual-key code of the key, 0 for a key without one. A shifted punctuation character counts as the
// key that types it on a US layout ('<' is the comma key).
uint32_t VirtualKeyOf(const QKeyEvent& event);
// A key press or release as the key message the player takes (auto-repeats flagged in bit 14 of the key
// flags, Shift and Ctrl as the player's modifier bits); false for any other event.
bool KeyMessageOf(const QEvent& event, SKeyMessage& message);
// The application's key stage for the player: a key event the running player takes is consumed (true).
bool RouteKeyToKeyboardPlayer(QEvent* event);
