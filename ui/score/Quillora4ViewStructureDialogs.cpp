// The score view's side of the score-structure dialogs (System Manager, Spacing, Re-link): running one
// modally on the view's editor with the editor's dialog flags raised.
#include "ui/dialogs/structure/ZudPrevNextDialog.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

int CQuillora4View::RunStructureDialog(CZudPrevNextDialog& dialog, bool spacing) {
    if (m_editor == nullptr)
        return 2;
    dialog.SetEditor(m_editor.get());
    // Drawing reads the flags while the dialog is up (the bands and staff bars of the structure modes).
    m_editor->SetDialogOpen(true);
    if (spacing)
        m_editor->SetSpacingDialogOpen(true);
    RedrawFromScratch();
    const int result = dialog.DoModal();
    m_editor->SetDialogOpen(false);
    if (spacing)
        m_editor->SetSpacingDialogOpen(false);
    UpdateAllViews();
    return result;
}
