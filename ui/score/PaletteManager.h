#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CPaletteBar;
class CPaletteStateRecord;
class CQLToolBox;
class CQLToolBoxBtn;
class IPropertiesOwner;
class QCursor;
class QObject;
class QWidget;

// The one process-wide keeper of the current editing tool: the tool-mode word (one exclusive mode bit plus
// modifier bits), the tool-state table (one byte per palette tool 16400..16573), the custom tools' values,
// the current tool cursor and the seven palette bars with their fly-out boxes. The score view and the score
// editor read and change tool state only through it.
//
// Tool state and cursors live in PaletteManager.cpp; the bars, their placement and the per-document palette
// records in PaletteBars.cpp.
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
    static constexpr uint32_t StemDirectionInvert = 0x1;
    static constexpr uint32_t StemDirectionDown = 0x2;
    static constexpr uint32_t SystemArrowCursor = 0x4;
    static constexpr uint32_t StaffLatch = 0x8;
    static constexpr uint32_t Restoring = 0x4000;
    static constexpr uint32_t HiddenSymbols = 0x10000;
    static constexpr uint32_t AutoSpacing = 0x400000;
    static constexpr uint32_t AutoBeaming = 0x800000;
    static constexpr uint32_t ProgramChangeMode = 0x1000000;
    // The exclusive tool modes, as one mask.
    static constexpr uint32_t ExclusiveModes = 0x130bf58;
    // Tool-state byte bits: the bar index (0..6) in the low five bits, then selected, enabled, exclusive.
    static constexpr uint8_t ToolBarMask = 0x1f;
    static constexpr uint8_t ToolSelected = 0x20;
    static constexpr uint8_t ToolEnabled = 0x40;
    static constexpr uint8_t ToolExclusive = 0x80;
    // A tool is checked when its state byte holds both bits.
    static constexpr uint8_t ToolCheckedBits = ToolSelected | ToolEnabled;
    static constexpr uint32_t kFirstTool = 16400;
    static constexpr uint32_t kLastTool = 16573;
    static constexpr uint32_t kToolCount = kLastTool - kFirstTool + 1;
    static constexpr int kBarCount = 7;
    static constexpr int kFlyoutCount = 18;
    // The custom tools' values, in their saved order.
    enum CustomValue : int {
        MultiRestCount = 0,
        TimeNumerator = 1,
        TimeDenominator = 2,
        GroupDivisions = 3,
        GroupValue = 4,
        CustomValueCount = 5
    };

    CPaletteManager();
    ~CPaletteManager();
    CPaletteManager(const CPaletteManager&) = delete;
    CPaletteManager& operator=(const CPaletteManager&) = delete;
    // The program's one palette manager.
    static CPaletteManager& Get();

    // ---- The tool-mode word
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
    // The exclusive bits saved by a toggle (or by the tool-state save).
    uint32_t GetSavedMode() const { return m_savedMode; }
    void SetSavedMode(uint32_t mode) { m_savedMode = mode; }

    // ---- The tool-state table
    // The selected exclusive tool with the lowest id; 0 when none.
    uint32_t GetCurrentTool() const;
    // Test helper: makes the tool the only selected exclusive tool (0 deselects every exclusive tool),
    // without the rules of SelectTool.
    void SetCurrentTool(uint32_t tool);
    // The state byte of a tool (0 for an id outside 16400..16573).
    uint8_t GetToolState(uint32_t tool) const;
    void SetToolState(uint32_t tool, uint8_t state);
    // Selected and enabled.
    bool IsToolChecked(uint32_t tool) const;
    bool IsToolActive(uint32_t tool) const { return IsToolChecked(tool); }
    // The lowest id in from..to whose selected bit is set; 0 when none.
    uint32_t FirstSelected(uint32_t from, uint32_t to) const;
    // Clears the selected bit of every exclusive tool, or of every tool when all is set.
    void ClearSelections(bool all);
    // Chooses a tool as a click on its palette button does; false for an id outside the table (which only
    // recomputes the cursor).
    bool SelectTool(uint32_t tool);
    void SaveToolState();
    void RestoreToolState();
    // Back to the state at program start (tests).
    void ResetToolStates();
    uint32_t GetLastValueTool() const { return m_lastValueTool; }
    uint16_t GetCustomValue(CustomValue which) const { return m_customValues[which]; }
    void SetCustomValue(CustomValue which, uint16_t value) { m_customValues[which] = value; }

    // ---- Rehearsal marks as letters (document setting 8224 = 1) or numbers
    bool IsRehearsalLetters() const { return m_rehearsalLetters; }
    void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }
    // The rehearsal-mark buttons take the letter or number pictures.
    void ReskinRehearsalButtons();

    // ---- Staff lock
    // Reads Caps Lock from the window system: false when it cannot be read there (on then unchanged).
    using CapsLockReader = bool (*)(bool& on);
    // The Shift latch (restoring the tool state once Shift is up), else the Caps Lock state.
    bool IsStaffLocked();
    // Caps Lock: the window system's state where it can be read, else the state tracked from key events.
    bool IsCapsLockOn() const;
    void SetCapsLockState(bool on) { m_capsLock = on; }
    void OnCapsLockKey() { m_capsLock = !m_capsLock; }
    CapsLockReader SetCapsLockReader(CapsLockReader reader);
    // Whether Shift is held now (the keyboard's state; tests replace the reader).
    using ShiftReader = bool (*)();
    ShiftReader SetShiftReader(ShiftReader reader);

    // ---- Cursors
    // Computes the cursor of the current tool. controller: a velocity or tempo controller is editable;
    // pressed: the closed hand.
    void RefreshCursor(bool controller, bool controllerCursor, bool pressed);
    // The cursor id the last computation chose (a tool id, with its variants, or a program cursor id); 0
    // for the system arrow.
    int32_t GetCursorId() const { return m_cursorId; }
    const QCursor& GetCursor() const;

    // ---- Bars (PaletteBars.cpp)
    // Builds the seven bars and their fly-outs as children of the main window; false when one cannot be made.
    bool CreateBars(QWidget* mainFrame);
    // Shows the bar (16384..16390) for a tool, or hides it when it is visible.
    void ShowBar(uint32_t barId, uint32_t tool);
    void LoadPositions();
    void SavePositions();
    void PlaceBars(bool capture);
    void HideBars();
    void ShowAllBars(bool show);
    void CaptureState(CPaletteStateRecord& record);
    void ApplyState(const CPaletteStateRecord& record);
    void SetActiveState(CPaletteStateRecord* record);
    // Called when the document owning a record goes: the manager no longer captures into it.
    void ForgetState(CPaletteStateRecord* record);
    const CPaletteStateRecord* GetActiveState() const { return m_activeState; }
    CPaletteBar* GetBar(int index) const;
    CQLToolBox* GetFlyout(int index) const;
    bool IsBarVisible(int index) const;
    // The bar to replace by the next bar shown (0x4000..0x4006; 0 for none).
    void SetBarToReplace(int32_t barId) { m_barToReplace = barId; }
    // The buttons of one bar (and its fly-outs) are told the tool.
    void TellBarTool(int barIndex, uint32_t tool);
    // The tool's button, wherever it sits, shows the checked state, is disabled when the tool is (enabling is
    // left to the bars' command updates) and repaints.
    void UpdateToolButton(uint32_t tool, bool checked, bool enabled);
    uint32_t GetBarPosition(int index) const { return m_barPositions[index]; }
    void SetBarPosition(int index, uint32_t packed) { m_barPositions[index] = packed; }
    // Packed bar position: x in bits 0-11, y in bits 12-23 (screen pixels, clamped to 0..4095), bit 31 shown.
    static uint32_t PackBarPosition(int32_t x, int32_t y, bool shown);
    static void UnpackBarPosition(uint32_t packed, int32_t& x, int32_t& y, bool& shown);
    // The positions the program ships with, moved onto the work area.
    void SetDefaultPositions();
    bool IsPlaced() const { return m_placed; }
    // Where the bars read program settings 64 (an opened palette replaces the last) and 68 (per-document
    // palettes); null: the application's.
    void SetProgramSettings(IPropertiesOwner* settings) { m_programSettings = settings; }
    // The palette list as the bar's context menu at the screen point; with setting 64 the palette chosen
    // there replaces the bar.
    void ShowBarContextMenu(CPaletteBar* bar, int32_t x, int32_t y);
    // Deletes the bars and their fly-outs (the main frame is going away).
    void DestroyBars();

private:
    // The cursor id for a tool by the cursor rules; sets m_cursorId and the arrow bit.
    void ComputeCursor(uint32_t tool, bool controller, bool controllerCursor, bool pressed);
    // A tool's cursor id with its variants: Delete by Group, stem down, the beams, rehearsal letters.
    int32_t ToolCursorId(int32_t id) const;
    // Makes the cursor of that id current (0: the system arrow); false when there is no such cursor.
    bool SetCursorById(int32_t id);
    void SetEnabled(uint32_t tool, bool enabled);
    // The dialog of a custom tool (multiple-measure rest, time signature, rhythmic group) on its values.
    void AskCustomValues(uint32_t tool);

    // The program setting's value, true when no settings can be read (the settings' default).
    bool ProgramSettingOn(int32_t id) const;

    std::array<std::unique_ptr<CPaletteBar>, kBarCount> m_bars;
    CQLToolBoxBtn* m_rehearsalOwner = nullptr;
    std::array<CQLToolBoxBtn*, 10> m_rehearsalButtons{};
    std::array<CQLToolBox*, kFlyoutCount> m_flyouts{};
    bool m_placed = false;
    CPaletteStateRecord* m_activeState = nullptr;
    uint32_t m_toolMode = ModeInsert;
    std::array<uint32_t, kBarCount> m_barPositions{};
    std::unique_ptr<QCursor> m_cursor;
    QWidget* m_mainFrame = nullptr;
    int32_t m_cursorId = 0;
    bool m_rehearsalLetters = false;
    // At start the saved mode is the starting Insert mode, as a tool-state save right after start leaves it.
    uint32_t m_savedMode = ModeInsert;
    uint32_t m_savedTool = 0;
    uint32_t m_savedBeam = 0;
    uint32_t m_savedDot = 0;
    uint32_t m_lastValueTool = 16403;
    int32_t m_barToReplace = 0;
    std::array<uint8_t, kToolCount> m_toolStates{};
    std::array<uint16_t, CustomValueCount> m_customValues{2, 4, 4, 3, 1};
    bool m_capsLock = false;
    CapsLockReader m_capsLockReader;
    ShiftReader m_shiftReader;
    // Bars: the settings they read, and the watch that deletes them with the main frame.
    IPropertiesOwner* m_programSettings = nullptr;
    std::unique_ptr<QObject> m_frameWatch;
};
