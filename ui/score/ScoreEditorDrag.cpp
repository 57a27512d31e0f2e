#include "ui/score/ScoreEditor.h"

#include "app/SelectionRect.h"
#include "score/layout/LayoutRect.h"
#include "ui/score/ScoreSelection.h"

// SKELETON: filled by its slice of the selection, gesture and paste work.

bool CScoreEditor::OnMouseMove(int32_t, int32_t, uint32_t) {
    return false;
}

void CScoreEditor::OnLButtonUp(const SPointerRecord&) {
    m_dragState = DragNone;
}

void CScoreEditor::OnRButtonUp(int32_t, int32_t) {
    m_dragState = DragNone;
}

bool CScoreEditor::OnMouseLeave() {
    return false;
}

void CScoreEditor::OnEditorTimer(int) {}

void CScoreEditor::SetRubberBandShown(bool) {}

void CScoreEditor::DrawRubberBand() {}

void CScoreEditor::MoveRubberBand(int32_t, int32_t, const SPointerRecord&, int32_t, const tagLayoutRect&) {}

void CScoreEditor::RedrawView() {}

void CScoreEditor::UpdateViews() {}

void CScoreEditor::CloseOpenGroups() {}

void CScoreEditor::AutoScroll(const SPointerRecord&) {}
