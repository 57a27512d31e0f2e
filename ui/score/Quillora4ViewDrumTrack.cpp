// The score view's Automatic Drum Track command (Score menu and the score tool box): the editor's dialog
// over the score's pattern list, then every view of the document updated.
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kAutomaticDrumTrack = 33174;

} // namespace

void CQuillora4View::AddDrumTrackCommands() {
    AddCommand(
        kAutomaticDrumTrack, [this] { OnAutomaticDrumTrack(); },
        [this](CCmdUI& ui) { EnableIfEditable(ui); });
}

void CQuillora4View::OnAutomaticDrumTrack() {
    // The image pane of a two-pane window hands the command to the score pane.
    if (CQuillora4View* twin = GetTwin(); IsImagePane() && twin != this) {
        twin->OnAutomaticDrumTrack();
        return;
    }
    if (m_editor == nullptr || m_editor->GetScore() == nullptr || !IsScoreReady())
        return;
    m_editor->OnAutomaticDrumTrack();
    UpdateAllViews();
}
