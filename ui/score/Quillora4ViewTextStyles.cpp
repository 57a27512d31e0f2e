// The score view's Text Styles command (Score menu): the text-style dialog on the score, then the score laid
// out again with its texts measured in their new fonts.
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kTextStyles = 33212;

} // namespace

void CQuillora4View::AddTextStylesCommands() {
    AddCommand(
        kTextStyles,
        [this] {
            if (m_editor->EditTextStyles())
                RelayoutAndUpdateViews();
            RedrawFromScratch();
        },
        [this](CCmdUI& ui) { EnableIfEditable(ui); });
}
