// The score document's drum-pattern command: capturing the percussion notes of a measure range as a drum
// style.

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "ui/instruments/drums/DrumTrackCreateDialog.h"

namespace {

// Registers one command and runs its modal dialog on the document's MIDI sequence. m_drumStyle
// fills the dialog beforehand and takes back the name and genre afterwards, so the next opening
// starts from them.
constexpr uint32_t kCommandGenerateDrumPattern = 22466;

} // namespace

void CQuillora4Doc::AddDrumPatternCommands() {
    CCmdTarget::AddCommand(
        kCommandGenerateDrumPattern, [this] { OnGenerateDrumPattern(); },
        [this](CCmdUI& ui) {
            if (m_midi)
                ui.Enable();
            else
                ui.Disable("Needs a score or MIDI sequence");
        });
}

void CQuillora4Doc::OnGenerateDrumPattern() {
    // Repeats the enabling test for calls that bypass it, so the dialog never gets a null
    // sequence.
    if (!m_midi)
        return;
    CQuillora4App* app = CQuillora4App::GetApp();
    CDrumTrackCreateDialog dialog(m_midi.get(), app ? app->GetMainFrame() : nullptr);
    dialog.SetName(m_drumStyle.GetName());
    dialog.SetGenre(m_drumStyle.GetGenre());
    // A stored count of 0 leaves the dialog's own initial length in place.
    if (m_drumStyle.GetMeasures() != 0)
        dialog.SetLength(m_drumStyle.GetMeasures());
    // Any result but 1 leaves m_drumStyle untouched.
    if (dialog.DoModal() != 1)
        return;
    m_drumStyle.SetName(dialog.GetName());
    m_drumStyle.SetGenre(uint8_t(dialog.GetGenre()));
}
