// The score view's Part Linking command (score-properties menu): the Re-link parts dialog on the editor's
// current printed system, run as a score-structure dialog.
#include "ui/dialogs/structure/RelinkDlg.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kPartLinking = 32939;

} // namespace

void CQuillora4View::AddRelinkCommands() {
    AddCommand(
        kPartLinking, [this] { OnPartLinking(); },
        [this](CCmdUI& ui) {
            if (EnableIfEditable(ui) && m_editor->GetCurrentSystemLine() == nullptr)
                ui.Disable("There is no printed system here");
        });
}

void CQuillora4View::OnPartLinking() {
    // The image pane of a two-pane window hands the command to the score pane.
    if (CQuillora4View* twin = GetTwin(); IsImagePane() && twin != this) {
        twin->OnPartLinking();
        return;
    }
    if (m_editor == nullptr || !IsScoreReady() || m_editor->GetCurrentSystemLine() == nullptr)
        return;
    CRelinkDlg dialog(this);
    RunStructureDialog(dialog);
}
