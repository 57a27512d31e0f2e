#include "ui/score/ScoreEditor.h"

// SKELETON: Property dialogs, removals and changes of one symbol.

void CScoreEditor::EditTempoMark() {}

void CScoreEditor::EditArpeggio() {}

void CScoreEditor::EditHairpin() {}

void CScoreEditor::EditSlur() {}

void CScoreEditor::EditCrescendoLine() {}

void CScoreEditor::EditTrill() {}

void CScoreEditor::EditTempoLine() {}

void CScoreEditor::EditMultiRest(int32_t) {}

void CScoreEditor::EditDynamicsMark() {}

void CScoreEditor::EditTempoWord() {}

void CScoreEditor::EditStem() {}

void CScoreEditor::EditKeySignature() {}

void CScoreEditor::EditTimeSignature() {}

void CScoreEditor::EditTuplet() {}

void CScoreEditor::EditBarline() {}

void CScoreEditor::DeleteChord(CStemChunk*) {}

void CScoreEditor::DeleteTablatureChord(CTabulatureStemChunk*) {}

void CScoreEditor::DeleteRest(CRestChunk*) {}

void CScoreEditor::DeleteNotehead(CNoteChunk*) {}

void CScoreEditor::DeleteChunk(CChunk*) {}

void CScoreEditor::ChangeValueAndDots(CDurationChunk*, int32_t, int32_t) {}

void CScoreEditor::ChangeRest(CRestChunk*, int32_t, int32_t, bool) {}

void CScoreEditor::RemoveFermata(CDurationChunk*) {}

void CScoreEditor::RemoveArticulation(CStemChunk*, uint32_t) {}

void CScoreEditor::RemoveTremolo(CStemChunk*) {}

void CScoreEditor::RemoveAltRepeat(CBarlineChunk*) {}

void CScoreEditor::RemoveAltRepeatEnd(CBarlineChunk*) {}

void CScoreEditor::RemoveRepeatLast(int32_t, int32_t) {}

void CScoreEditor::RemoveMultiRest(int32_t, int32_t) {}

void CScoreEditor::DeleteOssia(const SPointerRecord&) {}
