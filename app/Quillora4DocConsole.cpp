// The score document's playback console: the "Playback Console..." command (32872) that opens it on the
// document's sequence, moves it there or closes it; the console following the document whose window became
// active; and "Default Tempo..." (32889), which the console's button runs for a score.
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlaybackConsole.h"
#include "score/structure/Score.h"
#include "ui/dialogs/TempoDlg.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/kit/MCPopUnrollWnd.h"

namespace {

constexpr uint32_t kCommandDefaultTempo = 32889;
// The console's update code for a changed tempo.
constexpr int32_t kConsoleTempoChanged = 14;

// Opens a console on the sequence, in front of the main window. Activated unless it appears because the
// user moved to another document's window, which keeps the activation.
void OpenConsole(CMidi* midi, bool activate) {
    CQuillora4App* app = CQuillora4App::GetApp();
    auto* console = new CMidiConsole(midi, app != nullptr ? app->GetMainFrame() : nullptr);
    console->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    console->show();
    if (activate) {
        console->raise();
        console->activateWindow();
    }
}

} // namespace

void CQuillora4Doc::AddConsoleCommands() {
    CCmdTarget::AddCommand(
        Command::PlaybackConsole, [this] { OnPlaybackConsole(); },
        [this](CCmdUI& ui) {
            EnableWithMidi(ui);
            const CMidiConsole* console = CMidiConsole::GetConsole();
            ui.SetCheck(console != nullptr && m_midi && console->GetMidi() == m_midi.get() ? 1 : 0);
        });
    CCmdTarget::AddCommand(kCommandDefaultTempo, [this] { OnDefaultTempo(); });
}

void CQuillora4Doc::OnPlaybackConsole() {
    if (!m_midi)
        return;
    CMidiConsole* console = CMidiConsole::GetConsole();
    if (console == nullptr) {
        OpenConsole(m_midi.get(), true);
        return;
    }
    if (console->GetMidi() == m_midi.get()) {
        console->OnButtonClose();
        return;
    }
    console->SetMidi(m_midi.get());
    console->show();
    console->raise();
}

void CQuillora4Doc::ShowPlaybackConsole(bool show) {
    if (!m_midi)
        return;
    CMidiConsole* console = CMidiConsole::GetConsole();
    if (show) {
        if (console == nullptr || console->GetMidi() != m_midi.get())
            OnPlaybackConsole();
        return;
    }
    // Following the active document: not while a list of the console closes (which moves the activation
    // about), and only a console that follows at all.
    if (console == nullptr || console->GetMidi() == m_midi.get() || !console->GetFollowActive() ||
        CMCPopUnrollWnd::IsHiding())
        return;
    console->SetCloseDocument(false);
    console->OnButtonClose();
    OpenConsole(m_midi.get(), false);
}

void CQuillora4Doc::OnDefaultTempo() {
    if (!HasScore())
        return;
    STempoDialogValues values;
    m_score->GetDefaultTempo(values.beatValue, values.dots, values.bpm);
    if (!RunTempoDialog(values))
        return;
    m_score->SetDefaultTempo(GetTransaction(), values.beatValue, values.dots, values.bpm);
    // A stopped transport plays at the new tempo from here on (a tempo set by hand stays).
    if (CMidiTransport* transport = m_midi ? m_midi->FindTransport() : nullptr;
        transport != nullptr && !transport->IsPlaying() && !transport->IsTempoByHand())
        transport->ResetTempo();
    UpdatePlaybackConsole(this, kConsoleTempoChanged, nullptr);
    UpdateAllViews(nullptr, 0, nullptr);
}
