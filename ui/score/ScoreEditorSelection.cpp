#include "ui/score/ScoreEditor.h"

#include "app/SelectionRect.h"
#include "ui/score/ScoreSelection.h"

// SKELETON: filled by its slice of the selection, gesture and paste work.

void CScoreEditor::RebuildSelection(bool, bool) {}

void CScoreEditor::ReloadSelectionFromMarks() {}

CScoreSelection* CScoreEditor::SelectStaves(int32_t, int32_t, int32_t) {
    return nullptr;
}

void CScoreEditor::SelectAllInPart() {}

CScoreSelection* CScoreEditor::SelectMeasureRange(int32_t, int32_t, int32_t) {
    return nullptr;
}

std::unique_ptr<CScoreSelection> CScoreEditor::CopySelection() const {
    return nullptr;
}

void CScoreEditor::ResetSelectionState(bool) {
    m_rubberBand.reset();
    m_dragState = DragNone;
}

void CScoreEditor::DrawSelectionEntry(CChunkHitRect*, bool) {}

void CScoreEditor::HighlightMeasure(CMeasure*, bool) {}

bool CScoreEditor::SelectMeasuresInRect(CScoreSelection&) {
    return false;
}

bool CScoreEditor::SelectSymbolsInRect(CScoreSelection&, uint32_t, uint32_t, uint32_t) {
    return false;
}

bool CScoreEditor::SelectInStaffLine(CScoreSelection&, uint32_t, uint32_t) {
    return false;
}

void CScoreEditor::SelectPageRect(CScoreSelection&) {}
