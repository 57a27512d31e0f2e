// The score view's "Percussion Map..." command: the percussion map of the current part's first percussion
// staff.
#include "app/CmdTarget.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kPercussionMap = 22446;

} // namespace

void CQuillora4View::AddPercussionCommands() {
    AddCommand(
        kPercussionMap,
        [this] {
            m_editor->PercussionMap();
            RedrawFromScratch();
        },
        [this](CCmdUI& ui) {
            if (EnableIfEditable(ui) && m_editor->FindPercussionStaff() == nullptr)
                ui.Disable("The part has no percussion staff");
        });
}
