#pragma once

// The keyboard's lock state as the window system keeps it.

// Reads whether Caps Lock is on from the window system (XKB's locked modifiers on X11). False when the
// running platform offers no such state (offscreen, Wayland), and then on is left unchanged; callers fall
// back on tracking Caps Lock key events.
bool ReadCapsLockState(bool& on);
