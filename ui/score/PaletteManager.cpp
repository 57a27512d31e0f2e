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
