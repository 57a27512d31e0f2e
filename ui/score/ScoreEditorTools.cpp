#include "ui/score/ScoreEditor.h"

// The tool actions, the insertion preview, the controller graphs and keyboard entry that the editor's
// gestures call. Each entry point stays here until the tools and keyboard entry fill it.

void CScoreEditor::InsertFromTool(const SPointerRecord&, bool) {
    // Inserts nothing today.
}

void CScoreEditor::DeleteByGroup(const SPointerRecord&) {
    // Deletes nothing today.
}

bool CScoreEditor::ShowProperties(const SPointerRecord&) {
    // Shows no properties today and reports that nothing was done.
    return false;
}

void CScoreEditor::PickUpTool(const SPointerRecord&) {
    // Picks no tool up today.
}

void CScoreEditor::ToggleHidden() {
    // Toggles nothing today.
}

void CScoreEditor::ChangeVoice() {
    // Changes no voice today.
}

void CScoreEditor::InsertTempoPoint(int32_t, int32_t) {
    // Inserts no tempo point today.
}

void CScoreEditor::RefreshTempoGraphs() {
    // Recomputes no tempo graph today.
}

void CScoreEditor::UpdateInsertionPreview(int32_t, int32_t) {
    // Shows no insertion preview today.
}

void CScoreEditor::UpdateStemBits(int32_t) {
    // Changes no stem bit today.
}

void CScoreEditor::EditProgramChangeAt(int32_t) {
    // Places or edits no program change today.
}

void CScoreEditor::InsertSpanningSymbol(uint32_t, bool) {
    // Inserts no spanning symbol today.
}

bool CScoreEditor::SetVelocitiesAlongLine(int32_t, int32_t, int32_t, int32_t) {
    // Sets no velocity today and asks for no update.
    return false;
}

bool CScoreEditor::SetTempoAlongLine(int32_t, int32_t, int32_t) {
    // Sets no tempo today and asks for no update.
    return false;
}

bool CScoreEditor::OnKeyDown(uint32_t) {
    // Consumes no key today.
    return false;
}

bool CScoreEditor::OnChar(uint32_t) {
    // Consumes no character today.
    return false;
}
