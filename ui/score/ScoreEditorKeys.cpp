#include "ui/score/ScoreEditor.h"

// SKELETON: Keyboard entry, fret entry and the in-place text editor.

bool CScoreEditor::OnKeyDown(uint32_t) {
    return false;
}

bool CScoreEditor::OnChar(uint32_t) {
    return false;
}

void CScoreEditor::ScrollIntoView(CChunkHitRect*) {}

void CScoreEditor::BeginTabEntry(CTabulatureNoteChunk*, bool) {}

void CScoreEditor::EndTabEntry() {}

void CScoreEditor::OpenNewText(const SPointerRecord&) {}

void CScoreEditor::OpenTextSymbol(CChunk*) {}

void CScoreEditor::OpenLyric(CVerticalEventChunk*, int32_t) {}

void CScoreEditor::CommitText() {}

void CScoreEditor::ShowStyleMenu(int32_t, int32_t) {}

void CScoreEditor::PasteClipboardText() {}
