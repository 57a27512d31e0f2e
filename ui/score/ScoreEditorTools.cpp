#include "ui/score/ScoreEditor.h"

// SKELETON: filled by its slice of the selection, gesture and paste work.

void CScoreEditor::InsertFromTool(const SPointerRecord&, bool) {}

void CScoreEditor::DeleteByGroup(const SPointerRecord&) {}

bool CScoreEditor::ShowProperties(const SPointerRecord&) {
    return false;
}

void CScoreEditor::PickUpTool(const SPointerRecord&) {}

void CScoreEditor::ToggleHidden() {}

void CScoreEditor::ChangeVoice() {}

void CScoreEditor::InsertTempoPoint(int32_t, int32_t) {}

void CScoreEditor::RefreshTempoGraphs() {}

void CScoreEditor::UpdateInsertionPreview(int32_t, int32_t) {}

void CScoreEditor::UpdateStemBits(int32_t) {}

void CScoreEditor::EditProgramChangeAt(int32_t) {}

void CScoreEditor::InsertSpanningSymbol(uint32_t, bool) {}

bool CScoreEditor::SetVelocitiesAlongLine(int32_t, int32_t, int32_t, int32_t) {
    return false;
}

bool CScoreEditor::OnKeyDown(uint32_t) {
    return false;
}

bool CScoreEditor::OnChar(uint32_t) {
    return false;
}
