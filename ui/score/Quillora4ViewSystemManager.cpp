// The score view's System Manager commands: "&System Manager..." (Ctrl+M) in the Active mode, and the staff
// context's "Insert..." in the Super mode; "OK-New" and "Apply to New" open a new document on the part.
#include "app/CmdTarget.h"
#include "app/DocTemplate.h"
#include "app/Quillora4Doc.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "ui/dialogs/structure/SystemDlg.h"
#include "ui/dialogs/structure/SystemDlgModel.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kSystemManager = 32819, kStaffInsert = 32917;

} // namespace

void CQuillora4View::AddSystemManagerCommands() {
    AddCommand(
        kSystemManager, [this] { OnSystemManager(false); }, [this](CCmdUI& ui) { EnableIfEditable(ui); });
    AddCommand(
        kStaffInsert, [this] { OnSystemManager(true); },
        [this](CCmdUI& ui) {
            // The && order matters: the editor is asked about inserting only after
            // EnableIfEditable has returned true, so m_editor is not dereferenced before that
            // check.
            if (EnableIfEditable(ui) && !m_editor->CanInsertStaff())
                ui.Disable("No staff or part can be inserted here");
        });
}

// Both commands end here, with superMode true for the staff insert. The editor runs the dialog and
// receives the plan by pointer; the plan is used here only when the result asks for a new
// document.
void CQuillora4View::OnSystemManager(bool superMode) {
    if (m_editor == nullptr || !IsScoreReady())
        return;
    SSystemManagerPlan plan;
    const int result =
        m_editor->SystemManager(superMode, &plan, [this](uint32_t command) { PostShellCommand(command); });
    if (result == CZudSystemDlg::kResultNewDocument) {
        CQuillora4Doc* source = GetScoreDocument();
        auto* docTemplate =
            source != nullptr ? dynamic_cast<CQuilloraMultiDocTemplate*>(source->GetDocTemplate()) : nullptr;
        CPart* part = m_editor->GetCurrentPart();
        // A null template or part gives a null document, which the checks below turn into a skip
        // straight to the final redraw.
        CQuillora4Doc* made = docTemplate != nullptr && part != nullptr
                                  ? docTemplate->OpenPartDocument(*source, part)
                                  : nullptr;
        CScore* score = made != nullptr ? made->GetScore() : nullptr;
        if (score != nullptr && score->GetPartCount() > 0 && score->GetPart(0) != nullptr) {
            // The plan goes to the first part of the new score, under the new document's own
            // transaction and not the source's.
            CScoreEditor::ApplySystemManagerToNewPart(*score->GetPart(0), plan, made->GetTransaction());
            // Lay out before updating the views, so that they draw the changed part.
            score->Relayout(nullptr);
            made->UpdateAllViews(nullptr);
        }
    }
    // Reached whatever the dialog returned, even when no document was made.
    RedrawFromScratch();
}
