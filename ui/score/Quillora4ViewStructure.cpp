// The score view's commands on the score's shape: Score Header, Format Score and Add empty pages (in the
// Score menu, and Add empty pages also in the score-properties menu).
#include "ui/score/Quillora4View.h"

#include <utility>

#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kScoreHeader = 32888, kFormatScore = 32947, kAddEmptyPages = 906;

} // namespace

void CQuillora4View::AddStructureCommands() {
    auto editable = [this](CCmdUI& ui) { EnableIfEditable(ui); };
    const std::pair<uint32_t, void (CScoreEditor::*)()> commands[] = {
        {kScoreHeader, &CScoreEditor::EditScoreHeader},
        {kFormatScore, &CScoreEditor::FormatScore},
        {kAddEmptyPages, &CScoreEditor::AddEmptyPages},
    };
    for (const auto& [id, operation] : commands) {
        AddCommand(
            id,
            // The editor lays its part out again and updates the views after a change.
            [this, operation] { (m_editor.get()->*operation)(); }, editable);
    }
}
