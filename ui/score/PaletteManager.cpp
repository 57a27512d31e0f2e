#include "ui/score/PaletteManager.h"

#include <QCursor>

#include "platform/qt/KeyboardState.h"
#include "ui/score/PaletteBar.h"

namespace {

bool ReadShiftHeld() {
    // SKELETON: the palette manager slice reads the keyboard.
    return false;
}

} // namespace

CPaletteManager::CPaletteManager() : m_capsLockReader(&ReadCapsLockState), m_shiftReader(&ReadShiftHeld) {
    ResetToolStates();
}

CPaletteManager::~CPaletteManager() = default;

CPaletteManager& CPaletteManager::Get() {
    static CPaletteManager manager;
    return manager;
}

void CPaletteManager::ResetToolStates() {
    // SKELETON: the palette manager slice fills the bar indexes and the start-up state.
    for (uint32_t tool = kFirstTool; tool <= kLastTool; ++tool) {
        uint8_t state = ToolExclusive | ToolEnabled;
        if (tool >= 16410 && tool <= 16413)
            state = 0;
        else if (tool == 16421 || tool >= 16568)
            state = ToolEnabled;
        m_toolStates[tool - kFirstTool] = state;
    }
}

uint8_t CPaletteManager::GetToolState(uint32_t tool) const {
    return tool >= kFirstTool && tool <= kLastTool ? m_toolStates[tool - kFirstTool] : 0;
}

void CPaletteManager::SetToolState(uint32_t tool, uint8_t state) {
    if (tool >= kFirstTool && tool <= kLastTool)
        m_toolStates[tool - kFirstTool] = state;
}

bool CPaletteManager::IsToolChecked(uint32_t tool) const {
    return (GetToolState(tool) & ToolCheckedBits) == ToolCheckedBits;
}

uint32_t CPaletteManager::GetCurrentTool() const {
    for (uint32_t tool = kFirstTool; tool <= kLastTool; ++tool) {
        const uint8_t state = GetToolState(tool);
        if ((state & ToolExclusive) != 0 && (state & ToolSelected) != 0)
            return tool;
    }
    return 0;
}

void CPaletteManager::SetCurrentTool(uint32_t tool) {
    ClearSelections(false);
    if (tool >= kFirstTool && tool <= kLastTool)
        m_toolStates[tool - kFirstTool] |= ToolExclusive | ToolSelected;
}

uint32_t CPaletteManager::FirstSelected(uint32_t from, uint32_t to) const {
    for (uint32_t tool = from; tool <= to; ++tool) {
        if ((GetToolState(tool) & ToolSelected) != 0)
            return tool;
    }
    return 0;
}

void CPaletteManager::ClearSelections(bool all) {
    for (uint8_t& state : m_toolStates) {
        if (all || (state & ToolExclusive) != 0)
            state &= static_cast<uint8_t>(~ToolSelected);
    }
}

bool CPaletteManager::SelectTool(uint32_t) {
    // SKELETON: the palette manager slice.
    return false;
}

void CPaletteManager::SaveToolState() {
    // SKELETON: the palette manager slice.
}

void CPaletteManager::RestoreToolState() {
    // SKELETON: the palette manager slice.
}

uint32_t CPaletteManager::ToggleExclusiveMode(uint32_t bit) {
    if ((m_toolMode & bit) == 0) {
        m_savedMode = m_toolMode & ExclusiveModes;
        return SetModeFlags(ExclusiveModes, bit);
    }
    const uint32_t restored = (m_savedMode & bit) != 0 ? ModeInsert : m_savedMode & ExclusiveModes;
    return SetModeFlags(ExclusiveModes, restored);
}

bool CPaletteManager::IsStaffLocked() {
    return (m_toolMode & StaffLatch) != 0 || IsCapsLockOn();
}

bool CPaletteManager::IsCapsLockOn() const {
    bool on = m_capsLock;
    if (m_capsLockReader != nullptr && m_capsLockReader(on))
        return on;
    return m_capsLock;
}

CPaletteManager::CapsLockReader CPaletteManager::SetCapsLockReader(CapsLockReader reader) {
    const CapsLockReader previous = m_capsLockReader;
    m_capsLockReader = reader;
    return previous;
}

CPaletteManager::ShiftReader CPaletteManager::SetShiftReader(ShiftReader reader) {
    const ShiftReader previous = m_shiftReader;
    m_shiftReader = reader;
    return previous;
}

void CPaletteManager::RefreshCursor(bool, bool, bool) {
    // SKELETON: the palette manager slice.
}

void CPaletteManager::ComputeCursor(uint32_t, bool, bool, bool) {
    // SKELETON: the palette manager slice.
}

const QCursor& CPaletteManager::GetCursor() const {
    static const QCursor arrow(Qt::ArrowCursor);
    return m_cursor ? *m_cursor : arrow;
}
