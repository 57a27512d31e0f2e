#include "ui/score/ScoreEditor.h"

// SKELETON: Feedback of the pointer, the controller display and tool pick-up.

void CScoreEditor::UpdateInsertionPreview(int32_t, int32_t) {}

void CScoreEditor::UpdateStemBits(int32_t) {}

void CScoreEditor::SetControllerDisplay(int32_t) {}

void CScoreEditor::ShowVelocity() {}

void CScoreEditor::ShowTempo() {}

void CScoreEditor::UpdateControllerEditing() {}

int32_t CScoreEditor::GetTempoWordBpm(int32_t) const {
    return 0;
}

void CScoreEditor::SetTempoWordBpm(int32_t, int32_t) {}

void CScoreEditor::PickUpTool(const SPointerRecord&) {}

void CScoreEditor::ToggleHidden() {}

void CScoreEditor::ChangeVoice() {}

void CScoreEditor::EditProgramChangeAt(int32_t) {}

void CScoreEditor::RefreshTempoGraphs() {}
