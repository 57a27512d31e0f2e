#include "ui/score/ScoreEditor.h"

#include "score/layout/LayoutRect.h"
#include "ui/score/ScoreSelection.h"

// SKELETON: filled by its slice of the selection, gesture and paste work.

void CScoreEditor::EditCopy() {}

void CScoreEditor::EditCut() {}

bool CScoreEditor::CopySelectionPicture(const tagLayoutRect&) {
    return false;
}

void CScoreEditor::PasteAtSymbol(CChunk*, bool) {}

void CScoreEditor::PasteAtPoint(int32_t, bool) {}
