// The score view's Bracketing submenu (in the Score menu and the score-properties menu), "&Unify
// Signatures" and the busy mark the editor's workers set on the document.
#include "app/CmdTarget.h"
#include "app/Quillora4Doc.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kUnifySignatures = 32853;
constexpr uint32_t kBracketNone = 32951, kBrace = 32952, kGrandStaff = 32953;

} // namespace

void CQuillora4View::AddUnifyCommands() {
    auto editable = [this](CCmdUI& ui) { return EnableIfEditable(ui); };
    AddCommand(
        kUnifySignatures,
        [this] {
            m_editor->UnifySignatures();
            RedrawFromScratch();
        },
        editable);
    for (const uint32_t id : {kBracketNone, kBrace, kGrandStaff}) {
        AddCommand(
            id,
            [this, id] {
                m_editor->SetBracketing(id);
                RedrawFromScratch();
            },
            [this, id, editable](CCmdUI& ui) {
                if (editable(ui))
                    ui.SetCheck(m_editor->IsBracketingChecked(id) ? 1 : 0);
            });
    }
}

void CQuillora4View::SetDocumentBusy(bool busy) {
    if (CQuillora4Doc* document = GetScoreDocument())
        document->SetBusy(busy);
}
