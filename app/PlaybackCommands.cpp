// The main window's MIDI commands: the device dialog, echo of MIDI input, the panic reset, the sampled-sound
// player's set-up dialog and its first plug-in's editor, and the Mini Console's four transport buttons, which
// act on the active window's score document; and the jukebox.
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/MiniConsole.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/TimerLibrary.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "ui/playback/JukeboxDialog.h"
#include "ui/playback/VstPlaybackSetup.h"

CQuillora4Doc* CMainFrame::GetActiveScoreDocument() const {
    CView* view = GetActiveView();
    return view != nullptr ? dynamic_cast<CQuillora4Doc*>(view->GetDocument()) : nullptr;
}

void CMainFrame::AddPlaybackCommands() {
    AddCommand(Command::MidiDevices, [this] {
        GetMidiPlayback()->Stop();
        if (!GetMidiDeviceManager()->EditDevices(this))
            return;
        // Every open score document binds its sequence to the devices chosen now.
        CQuillora4App* app = CQuillora4App::GetApp();
        for (auto kind : {CQuillora4App::ScoreTemplate, CQuillora4App::MidiTemplate})
            if (CMultiDocTemplate* documents = app != nullptr ? app->GetTemplate(kind) : nullptr)
                for (const auto& document : documents->GetDocuments())
                    if (auto* score = dynamic_cast<CQuillora4Doc*>(document.get()))
                        score->RebindMidiOutput();
    });
    AddCommand(
        Command::MidiEcho,
        [this] {
            if (m_settings == nullptr)
                return;
            const bool on = !m_settings->GetSettingBool(kSettingEcho);
            m_settings->SetSettingBool(kSettingEcho, on);
            CMidiPlayback* playback = GetMidiPlayback();
            if (on)
                playback->StartEcho();
            else
                playback->StopEcho();
        },
        [this](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck(m_settings != nullptr && m_settings->GetSettingBool(kSettingEcho) ? 1 : 0);
        });
    AddCommand(Command::MidiPanic, [] {
        GetMidiPlayback()->Stop();
        AllNotesOff();
    });
    // The dialog stores its option, setting 1825 (velocity as modulation), which changes the event times
    // of every open score.
    AddCommand(Command::VstPlaybackSetup, [this] {
        RunVstPlaybackSetupDialog(this);
        if (const auto& recompute = GetMidiDeviceUi().recomputeScoreTimes)
            recompute();
    });
    // The editor of the chain's first plug-in, shown or hidden; only while the "VST plugins" output is open.
    AddCommand(
        Command::VstEditor,
        [] {
            CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
            if (player == nullptr)
                return;
            if (player->IsEditorVisible(0))
                player->HideEditor(0);
            else
                player->ShowEditor(0);
        },
        [](CCmdUI& ui) {
            CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
            if (player == nullptr) {
                ui.Disable("Needs \"VST plugins\" as the MIDI output");
                return;
            }
            ui.Enable();
            ui.SetCheck(player->IsEditorVisible(0) ? 1 : 0);
        });

    // The Mini Console's buttons: nothing without an active score document; Record follows whether recording
    // is possible, the others the console's own enabled state.
    struct SConsoleCommand {
        uint32_t id;
        void (CQuillora4Doc::*action)();
    };
    static constexpr SConsoleCommand kConsoleCommands[] = {
        {Command::ConsoleToBeginning, &CQuillora4Doc::OnRewind},
        {Command::ConsoleStop, &CQuillora4Doc::OnStop},
        {Command::ConsolePlayPause, &CQuillora4Doc::OnPlayPause},
        {Command::ConsoleRecord, &CQuillora4Doc::OnRecord},
    };
    for (const SConsoleCommand& command : kConsoleCommands) {
        AddCommand(
            command.id,
            [this, command] {
                if (CQuillora4Doc* document = GetActiveScoreDocument())
                    (document->*command.action)();
            },
            [this, command](CCmdUI& ui) {
                CQuillora4Doc* document = GetActiveScoreDocument();
                if (document == nullptr)
                    ui.Disable("Needs a score window");
                else if (command.id == Command::ConsoleRecord)
                    document->IsRecordingPossible() ? ui.Enable() : ui.Disable("Needs a MIDI input device");
                else if (m_miniConsole != nullptr && !m_miniConsole->IsAllEnabled())
                    ui.Disable("The Mini Console is off");
                else
                    ui.Enable();
            });
    }

    // The jukebox: an open floating window comes to the top; otherwise the dialog, and "Play this list" shows
    // the floating window, which starts the list. Its Stop posts this command again.
    AddCommand(Command::Jukebox, [this] {
        if (CJukeboxFloating* floating = CJukeboxFloating::GetInstance()) {
            floating->show();
            floating->raise();
            floating->activateWindow();
            return;
        }
        CJukeboxDialog dialog(this);
        if (!dialog.DoModal())
            return;
        auto* floating = new CJukeboxFloating(this);
        connect(
            floating, &CJukeboxFloating::CommandPosted, this, [this](uint32_t id) { RouteCommand(id); },
            Qt::QueuedConnection);
        floating->show();
    });
}
