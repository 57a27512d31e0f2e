#include "ui/score/ScoreEditor.h"

#include "ui/score/ScoreSelection.h"

// SKELETON: filled by its slice of the selection, gesture and paste work.

void CScoreEditor::BeamSelection() {}

void CScoreEditor::SplitVoices() {}

void CScoreEditor::AlignVertically() {}

void CScoreEditor::SwapStems() {}

void CScoreEditor::ToggleHalfBeams() {}

void CScoreEditor::DeleteSelectedArticulations() {}

void CScoreEditor::DeleteSelectedObjects() {}

void CScoreEditor::RestoreDefaultVoices() {}

void CScoreEditor::InsertSystemBelow() {}

void CScoreEditor::InsertSystemAbove() {}

void CScoreEditor::RemoveSystem() {}

void CScoreEditor::RemoveStaffLine() {}

void CScoreEditor::ApplyAutoBeams() {}

void CScoreEditor::ApplyAutoSpace() {}

void CScoreEditor::AlignChordDiagrams() {}

bool CScoreEditor::FlipSelectedStems() {
    return false;
}

bool CScoreEditor::CanRemoveStaff() {
    return false;
}

bool CScoreEditor::CanInsertStaff() {
    return false;
}

bool CScoreEditor::IsOssiaStaff() {
    return false;
}
