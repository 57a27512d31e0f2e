#include "ui/score/ScoreEditor.h"

// SKELETON: The editor operations that create symbols.

CLongChunkData* CScoreEditor::CreateSpanningSymbol(uint32_t, uint32_t, uint32_t, CMeasure*, int32_t,
                                                   CMeasure*, int32_t, int32_t) {
    return nullptr;
}

void CScoreEditor::InsertSlur(CScoreSelection&, bool) {}

void CScoreEditor::InsertHairpin(CScoreSelection&, uint32_t, bool) {}

void CScoreEditor::InsertCrescendoLine(CScoreSelection&, uint32_t, bool) {}

void CScoreEditor::InsertTempoLine(CScoreSelection&, uint32_t, bool) {}

void CScoreEditor::InsertOttava(CScoreSelection&, uint32_t, bool) {}

void CScoreEditor::InsertTrill(CScoreSelection&, bool) {}

void CScoreEditor::InsertArpeggio(CScoreSelection&) {}

void CScoreEditor::InsertPedalLine(const CSelectionRect&, uint32_t, bool) {}

void CScoreEditor::InsertPedalStep(CChunk*, int32_t) {}

int32_t CScoreEditor::InsertNoteAtPoint(int32_t, int32_t, int32_t, int32_t, bool, bool, bool) {
    return 0;
}

int32_t CScoreEditor::InsertNoteInVertical(CVerticalEventChunk*, int32_t, int32_t, int32_t, bool, bool) {
    return 0;
}

void CScoreEditor::AddNotehead(CStemChunk*, int32_t) {}

void CScoreEditor::ChangeChord(CStemChunk*, int32_t, int32_t, int32_t, bool, bool) {}

int32_t CScoreEditor::InsertRestAtPoint(int32_t, int32_t, int32_t, int32_t, bool, bool) {
    return 0;
}

int32_t CScoreEditor::InsertRestInVertical(CVerticalEventChunk*, int32_t, int32_t, int32_t, bool, bool) {
    return 0;
}

void CScoreEditor::AddTablatureNote(CTabulatureStemChunk*, int32_t) {}

void CScoreEditor::InsertTablatureInVertical(CVerticalEventChunk*, int32_t, int32_t, int32_t, bool) {}

void CScoreEditor::InsertMark(int32_t, uint32_t, int32_t, bool, CChunkHitRect*) {}

void CScoreEditor::InsertTempoMark(int32_t, bool) {}

void CScoreEditor::InsertTempoPoint(int32_t, int32_t) {}

void CScoreEditor::SetArticulation(CStemChunk*, uint32_t, int32_t) {}

void CScoreEditor::SetFermata(CDurationChunk*, bool) {}

void CScoreEditor::SetDots(CDurationChunk*, int32_t) {}

void CScoreEditor::SetAccidental(CNoteChunk*, int32_t) {}

void CScoreEditor::InsertTremolo(CStemChunk*, int32_t) {}

void CScoreEditor::InsertJump(CBarlineChunk*, uint32_t, bool) {}

void CScoreEditor::InsertAltRepeatEnd(CBarlineChunk*) {}

void CScoreEditor::InsertAltRepeatStart(CBarlineChunk*) {}

void CScoreEditor::MarkRepeatLast(int32_t) {}

void CScoreEditor::SetMultiRest(int32_t, int32_t) {}

void CScoreEditor::InsertText(int32_t, int32_t, const std::vector<std::string>&) {}

void CScoreEditor::InsertOrEditExpression(int32_t, CExpressionChunk*) {}

void CScoreEditor::TieToNext(CNoteChunk*, int32_t, int32_t) {}

void CScoreEditor::TieChordToNext(CStemChunk*, int32_t) {}

void CScoreEditor::InsertOssia(int32_t, int32_t, bool) {}
