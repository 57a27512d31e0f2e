/*
 * Keeps one shared record of tool states and answers checked and staff-lock queries from it.
 */
#include "score/view/PaletteManager.h"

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
    // Every bit of the mask must be set; a tool with no stored state reads as 0.
    return (GetToolState(tool) & ToolCheckedBits) == ToolCheckedBits;
}

bool CPaletteManager::IsStaffLocked() const {
    return (m_toolMode & StaffLatch) != 0 || m_capsLock;
}
