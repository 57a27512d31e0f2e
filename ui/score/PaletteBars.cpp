#include "score/model/PaletteStateRecord.h"
#include "ui/score/PaletteBar.h"
#include "ui/score/PaletteManager.h"

// SKELETON: the palette bars slice builds the bars, their placement and the per-document records.

bool CPaletteManager::CreateBars(QWidget* mainFrame) {
    m_mainFrame = mainFrame;
    return true;
}

void CPaletteManager::ShowBar(uint32_t, uint32_t) {}
void CPaletteManager::LoadPositions() {}
void CPaletteManager::SavePositions() {}
void CPaletteManager::PlaceBars(bool) {}
void CPaletteManager::HideBars() {}
void CPaletteManager::ShowAllBars(bool) {}
void CPaletteManager::CaptureState(CPaletteStateRecord&) {}
void CPaletteManager::ApplyState(const CPaletteStateRecord&) {}
void CPaletteManager::SetActiveState(CPaletteStateRecord* record) {
    m_activeState = record;
}
void CPaletteManager::ForgetState(CPaletteStateRecord* record) {
    if (m_activeState == record)
        m_activeState = nullptr;
}
CPaletteBar* CPaletteManager::GetBar(int index) const {
    return index >= 0 && index < kBarCount ? m_bars[index].get() : nullptr;
}
CQLToolBox* CPaletteManager::GetFlyout(int index) const {
    return index >= 0 && index < kFlyoutCount ? m_flyouts[index] : nullptr;
}
bool CPaletteManager::IsBarVisible(int) const {
    return false;
}
void CPaletteManager::TellBarTool(int, uint32_t) {}
void CPaletteManager::UpdateToolButton(uint32_t, bool, bool) {}
void CPaletteManager::ReskinRehearsalButtons() {}
