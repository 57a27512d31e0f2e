#include "ui/score/ScoreEditor.h"

// SKELETON: The tool actions at a point: what a press in Insert, Delete by Group and Properties mode does
// with the current tool.

void CScoreEditor::InsertFromTool(const SPointerRecord&, bool) {}

void CScoreEditor::DeleteByGroup(const SPointerRecord&) {}

bool CScoreEditor::ShowProperties(const SPointerRecord&) {
    return false;
}

void CScoreEditor::ApplyTimeSignatureTool(int32_t, uint32_t, int32_t, int32_t, bool) {}

void CScoreEditor::ApplyKeySignatureTool(int32_t, uint32_t, bool) {}

void CScoreEditor::ApplyClefTool(int32_t, uint32_t, bool, CChunkHitRect*) {}

void CScoreEditor::ApplyBarlineTool(int32_t, int32_t) {}

void CScoreEditor::ChangeBarlineKind(CBarlineChunk*, int32_t, bool) {}

void CScoreEditor::DeleteBarline(CChunkHitRect*) {}

void CScoreEditor::InsertTablatureNote(int32_t, int32_t, int32_t, int32_t, bool) {}

void CScoreEditor::InsertTuplet(CScoreSelection&, uint32_t, int32_t, int32_t, bool) {}

void CScoreEditor::InsertSpanningSymbol(uint32_t, bool) {}
