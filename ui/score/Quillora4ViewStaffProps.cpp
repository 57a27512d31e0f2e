// The score view's staff properties commands: "Staff Properties" of the score-properties and Score menus,
// and the staff-type preset "6-string Guitar TAB".
#include "app/CmdTarget.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kStaffProperties = 35027;
constexpr uint32_t kStaffTypePreset = 33225;

} // namespace

void CQuillora4View::AddStaffPropertiesCommands() {
    auto editable = [this](CCmdUI& ui) { EnableIfEditable(ui); };
    for (const auto& [id, option] : {std::pair{kStaffProperties, 0}, std::pair{kStaffTypePreset, 1}}) {
        AddCommand(
            id,
            [this, option = option] {
                m_editor->StaffPropertiesAt(m_editor->GetLastPointer(), option);
                RedrawFromScratch();
            },
            editable);
    }
}
