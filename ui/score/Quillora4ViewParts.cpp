// The score view's part commands of the Score menu: insert a part above or below the current one, and
// remove the current part. The editor does the work; the view brings every view up to date.

#include "score/structure/Score.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kInsertPartAbove = 32828, kInsertPartBelow = 32829, kRemovePart = 32831;

} // namespace

void CQuillora4View::AddPartCommands() {
    auto editable = [this](CCmdUI& ui) { return EnableIfEditable(ui); };
    for (uint32_t id : {kInsertPartAbove, kInsertPartBelow})
        AddCommand(
            id,
            [this, id] {
                const int32_t current = m_editor->GetCurrentPartNumber();
                if (m_editor->InsertPart(id == kInsertPartAbove ? current : current + 1))
                    UpdateAllViews();
                RedrawFromScratch();
            },
            editable);
    AddCommand(
        kRemovePart,
        [this] {
            if (m_editor->RemovePart())
                UpdateAllViews();
            RedrawFromScratch();
        },
        [this, editable](CCmdUI& ui) {
            if (editable(ui) && !m_editor->HasSeveralParts())
                ui.Disable("The score has one part");
        });
}
