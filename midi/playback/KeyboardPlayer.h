#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "midi/playback/MidiDeviceManager.h"

// Key messages as the application's message filter hands them on (the Windows codes the player was written
// against; the user-interface side translates its own key events into them).
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
// The space bar's virtual-key code: it always passes, so play/pause keeps working.
constexpr uint32_t VK_SPACE = 0x20;

// One key message: the message code, the virtual-key code, the repeat count, the key flags (the high word of
// the Windows key message's lParam: bit 14 is set on an automatic repeat) and the Shift and Ctrl states at
// the moment of the message (kShiftBit, kCtrlBit).
struct SKeyMessage {
    uint32_t message = 0;
    uint32_t virtualKey = 0;
    uint32_t repeatCount = 1;
    uint32_t keyFlags = 0;
    uint32_t modifiers = 0;
};

// Strikes percussion notes from letter keys while a virtual drum kit is recorded. Each mapped key sends a
// note-on (key down) or note-off (key up) to the engine as a keyboard word (0x9E) on MIDI channel 10, which
// the engine plays and hands back as input; while active the player swallows every key but the space bar.
//
// A key code is 16 bits: the virtual-key code in bits 0-13, bit 14 for Shift and bit 15 for Ctrl. Program
// settings 1301 + n (n = 0..127) hold the key code of MIDI note n, 0 for none.
class CKeyboardPlayer {
public:
    static constexpr uint32_t kShiftBit = 0x4000;
    static constexpr uint32_t kCtrlBit = 0x8000;
    static constexpr uint32_t kRepeatFlag = 0x4000;
    static constexpr int32_t kFirstKeySetting = 1301;
    static constexpr uint8_t kVelocity = 85;

    // Registers itself as the process-wide player (when none is), disabled in mode 0, and loads the key map.
    CKeyboardPlayer();
    // Unregisters itself, clears the enabled flag and empties the map.
    ~CKeyboardPlayer();
    CKeyboardPlayer(const CKeyboardPlayer&) = delete;
    CKeyboardPlayer& operator=(const CKeyboardPlayer&) = delete;

    // Reads settings 1301-1428 of the running program (the registered defaults where no program runs): a
    // non-zero code maps to its note; when two notes share a code the higher note wins. Codes that do not fit
    // in 16 bits are no key and are ignored.
    void LoadKeyMap();
    // Enabled in the mode (0 passive, else active), sending to the device manager's first active output
    // device (none when no output device is active).
    void Enable(int32_t mode);
    void Disable();
    bool IsEnabled() const { return m_enabled; }
    int32_t GetMode() const { return m_mode; }

    // The application's message filter: while enabled and active, a key-down or key-up of any key but the
    // space bar goes to KeyDown or KeyUp and is taken (true), mapped or not. Anything else answers false.
    bool HandleMessage(const SKeyMessage& message);
    // The note of a mapped key sounds (key down) or stops (key up); automatic repeats are ignored.
    void KeyDown(uint32_t virtualKey, uint32_t repeatCount, uint32_t keyFlags, uint32_t modifiers);
    void KeyUp(uint32_t virtualKey, uint32_t repeatCount, uint32_t keyFlags, uint32_t modifiers);

    // The note a key code maps to, none when unmapped.
    std::optional<uint8_t> FindNote(uint16_t keyCode) const;
    // The keyboard word of a short message: 0x9E in the top byte, the message below it with the status moved
    // to MIDI channel 10 (bits 1 and 2 cleared, bits 0 and 3 set).
    static uint32_t KeyboardWord(uint32_t message);

private:
    static uint16_t KeyCode(uint32_t virtualKey, uint32_t modifiers);
    void Send(uint32_t virtualKey, uint32_t modifiers, uint32_t status);

    bool m_enabled = false;
    int32_t m_mode = 0;
    std::optional<CMidiOutDevice> m_device;
    std::map<uint16_t, uint8_t> m_keyMap;
};

// The process-wide player, created on first use; DeleteKeyboardPlayer ends it (program exit, tests).
CKeyboardPlayer* GetKeyboardPlayer();
void DeleteKeyboardPlayer();
