#include "ui/score/PaletteManager.h"

#include "platform/qt/KeyboardState.h"

CPaletteManager::CPaletteManager() : m_capsLockReader(&ReadCapsLockState) {}

CPaletteManager& CPaletteManager::Get() {
    static CPaletteManager manager;
    return manager;
}

uint8_t CPaletteManager::GetToolState(uint32_t tool) const {
    const auto found = m_toolStates.find(tool);
    return found == m_toolStates.end() ? 0 : found->second;
}

void CPaletteManager::SetToolState(uint32_t tool, uint8_t state) {
    m_toolStates[tool] = state;
}

bool CPaletteManager::IsToolChecked(uint32_t tool) const {
    return (GetToolState(tool) & ToolCheckedBits) == ToolCheckedBits;
}

uint32_t CPaletteManager::ToggleExclusiveMode(uint32_t bit) {
    if ((m_toolMode & bit) == 0) {
        m_savedMode = m_toolMode & ExclusiveModes;
        return SetModeFlags(ExclusiveModes, bit);
    }
    const uint32_t restored = (m_savedMode & bit) != 0 ? ModeInsert : m_savedMode & ExclusiveModes;
    return SetModeFlags(ExclusiveModes, restored);
}

bool CPaletteManager::IsStaffLocked() const {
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
