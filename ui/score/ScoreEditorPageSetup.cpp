#include "ui/score/ScoreEditor.h"

// Does nothing today.
void CScoreEditor::PageSetup() {}
