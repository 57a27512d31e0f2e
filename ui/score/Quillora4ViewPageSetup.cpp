#include "ui/score/Quillora4View.h"

#include "ui/score/ScoreEditor.h"

// The Page Setup command itself (32818) belongs to the printing commands, which call the editor's PageSetup.
void CQuillora4View::AddPageSetupCommands() {}

void CQuillora4View::ReapplyPageSetup() {
    if (m_editor != nullptr)
        m_editor->ReapplyPageSetup();
}
