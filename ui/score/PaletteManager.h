#pragma once

#include <cstdint>
#include <map>

// The palette manager's tool state as the score editor reads it: the tool-mode word (one exclusive mode bit
// plus modifier bits), the current tool of the palettes, the tool-state table and the staff lock. The palette
// bars themselves come with the palette windows.
class CPaletteManager {
public:
    // Exclusive mode bits of the tool-mode word.
    static constexpr uint32_t ModeInsert = 0x10;
    static constexpr uint32_t ModeDeleteByGroup = 0x40;
    static constexpr uint32_t ModeSelect = 0x100;
    static constexpr uint32_t ModeVoiceColour = 0x400;
    static constexpr uint32_t ModeZoom = 0x800;
    static constexpr uint32_t ModePaste = 0x1000;
    static constexpr uint32_t ModePasteReplace = 0x2000;
    static constexpr uint32_t ModeNudge = 0x8000;
    static constexpr uint32_t ModeProperties = 0x100000;
    static constexpr uint32_t ModeHand = 0x200000;
    // Modifier bits.
    static constexpr uint32_t StaffLatch = 0x8;
    static constexpr uint32_t HiddenSymbols = 0x10000;
    static constexpr uint32_t AutoSpacing = 0x400000;
    static constexpr uint32_t AutoBeaming = 0x800000;
    // The exclusive tool modes, as one mask.
    static constexpr uint32_t ExclusiveModes = 0x130bf58;
    // A tool is checked when its state byte holds both bits.
    static constexpr uint8_t ToolCheckedBits = 0x20 | 0x40;

    CPaletteManager();
    // The program's one palette manager.
    static CPaletteManager& Get();

    uint32_t GetToolMode() const { return m_toolMode; }
    void SetToolMode(uint32_t mode) { m_toolMode = mode; }
    // Replaces the bits under the mask with the given bits; answers the new tool-mode word.
    uint32_t SetModeFlags(uint32_t mask, uint32_t bits) {
        m_toolMode = (m_toolMode & ~mask) | bits;
        return m_toolMode;
    }
    // Makes the bit the one exclusive mode.
    void SetExclusiveMode(uint32_t bit) { SetModeFlags(ExclusiveModes, bit); }
    // The Select, Zoom and Nudge toggles: switching the mode on saves the exclusive bits in effect;
    // switching it off brings them back, or Insert when what comes back would still hold the mode. Answers
    // the new tool-mode word.
    uint32_t ToggleExclusiveMode(uint32_t bit);
    // The exclusive bits saved by a toggle (or by the tool-state save of the palettes).
    uint32_t GetSavedMode() const { return m_savedMode; }
    void SetSavedMode(uint32_t mode) { m_savedMode = mode; }
    uint32_t GetCurrentTool() const { return m_currentTool; }
    void SetCurrentTool(uint32_t tool) { m_currentTool = tool; }
    uint8_t GetToolState(uint32_t tool) const;
    void SetToolState(uint32_t tool, uint8_t state);
    bool IsToolChecked(uint32_t tool) const;

    // Rehearsal marks as letters (true) or numbers, as document preference 8224 says; the rehearsal-mark tool
    // buttons show the matching pictures.
    bool IsRehearsalLetters() const { return m_rehearsalLetters; }
    void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }

    // Reads Caps Lock from the window system: false when it cannot be read there (on then unchanged).
    using CapsLockReader = bool (*)(bool& on);

    // The staff lock: the Shift latch of the mode word, else the Caps Lock state.
    bool IsStaffLocked() const;
    // Caps Lock: the window system's state where it can be read, else the state tracked from key events.
    bool IsCapsLockOn() const;
    // The tracked state, used where the window system's cannot be read.
    void SetCapsLockState(bool on) { m_capsLock = on; }
    // A Caps Lock key press toggles the tracked state.
    void OnCapsLockKey() { m_capsLock = !m_capsLock; }
    // Where Caps Lock is read (the platform's keyboard state by default; null reads nothing). Returns the
    // previous reader.
    CapsLockReader SetCapsLockReader(CapsLockReader reader);

private:
    uint32_t m_toolMode = ModeInsert;
    // At start the saved mode is the starting Insert mode, as a tool-state save right after start leaves it.
    uint32_t m_savedMode = ModeInsert;
    uint32_t m_currentTool = 0;
    std::map<uint32_t, uint8_t> m_toolStates;
    bool m_capsLock = false;
    bool m_rehearsalLetters = false;
    CapsLockReader m_capsLockReader;
};
