// The score document's transport and recording commands: Play-Pause, Stop and Rewind, the three ways to arm a
// recording (Record, Record New Track, Record Virtual Drum Kit, with Step Time as a flag of the first), the
// recording options kept in program settings, and folding a finished recording back into the document.
//
// The document keeps the tracks a recording goes to (the record targets) in its recording state, and opens a
// track overview on each; their windows come to the top when the recording starts.
#include <QMdiArea>
#include <algorithm>
#include <vector>

#include "app/ChildFrame.h"
#include "app/CommandIds.h"
#include "app/Jukebox.h"
#include "app/MainFrame.h"
#include "app/MiniConsole.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/conversion/MidiWriteBack.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/SoundDeviceNotice.h"
#include "midi/playback/TimerLibrary.h"
#include "platform/StringTable.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"
#include "ui/midi/MidiMetronomeDialog.h"
#include "ui/midi/MidiNewTrackDialog.h"
#include "ui/midi/MidiPlayRangeDialog.h"
#include "ui/midi/MidiView.h"

namespace {

constexpr uint32_t kStringNewTrack = CMidiNewTrackDialog::kNewTrackName; // "new track"
// Record types of the recorder: real time, a drum kit on the computer keyboard, step time.
constexpr int32_t kRecordRealTime = 0, kRecordDrumKit = 1, kRecordStepTime = 2;
// A record bound that takes every key.
constexpr int32_t kAllKeys = 128;

CQuillora4App* App() {
    return CQuillora4App::GetApp();
}

// The engine is loaded (the controller made on first use).
bool IsTimerReady() {
    GetMidiPlayback();
    return IsTimerLibraryLoaded();
}

// The engine is loaded and some MIDI input is chosen.
bool IsControllerReady() {
    return CQuillora4Doc::IsRecordingPossible();
}

bool IsControllerIdle() {
    CMidiPlayback* playback = GetMidiPlayback();
    return !playback->IsPlaying() && !playback->IsRecording();
}

// True when the track still belongs to the sequence (a record target may have been deleted since it was
// chosen).
bool HoldsTrack(const CMidi& midi, const CMidiTrack* track) {
    if (track == nullptr)
        return false;
    for (int p = 0; p < midi.GetPartCount(); ++p)
        if (const CMidiPart* part = midi.GetPart(p))
            for (int t = 0; t < part->GetTrackCount(); ++t)
                if (part->GetTrack(t) == track)
                    return true;
    return false;
}

} // namespace

void CQuillora4Doc::EnableWithMidi(CCmdUI& ui) const {
    if (!m_midi)
        ui.Disable("Needs a MIDI sequence");
    else if (IsJukeboxPlaying())
        ui.Disable("The jukebox is playing");
    else
        ui.Enable();
}

void CQuillora4Doc::AddPlaybackCommands() {
    const auto midiPresent = [this](CCmdUI& ui) { EnableWithMidi(ui); };
    CCmdTarget::AddCommand(
        Command::PlayPause, [this] { OnPlayPause(); }, midiPresent);
    CCmdTarget::AddCommand(
        Command::PlayPauseKey, [this] { OnPlayPause(); }, midiPresent);
    CCmdTarget::AddCommand(
        Command::Stop, [this] { OnStop(); }, midiPresent);
    CCmdTarget::AddCommand(
        Command::Rewind, [this] { OnRewind(); }, midiPresent);
    CCmdTarget::AddCommand(
        Command::SetPlayRange, [this] { OnSetPlayRange(); }, midiPresent);
    // Record is the routine of Record New Track and Step Time; its own item stays greyed.
    CCmdTarget::AddCommand(
        Command::Record, [this] { OnRecord(); },
        [](CCmdUI& ui) { ui.Disable("Use Record New Track or Step Time Recording"); });
    CCmdTarget::AddCommand(
        Command::RecordNewTrack, [this] { OnRecordNewTrack(); },
        [this](CCmdUI& ui) {
            if (!IsMidiDocument())
                ui.Disable("Needs a MIDI sequence of this document");
            else if (!IsControllerReady())
                ui.Disable("Needs a MIDI input device");
            else
                ui.Enable();
            ui.SetCheck(IsRecordArmed() && m_recordingState.newTrack ? 1 : 0);
        });
    CCmdTarget::AddCommand(
        Command::RecordDrumKit, [this] { OnRecordDrumKit(); },
        [this](CCmdUI& ui) {
            if (!IsMidiDocument() || HasScore())
                ui.Disable("Needs a MIDI document");
            else if (!IsTimerReady())
                ui.Disable("Needs the playback engine");
            else
                ui.Enable();
            ui.SetCheck(IsRecordArmed() && m_recordingState.drumKit ? 1 : 0);
        });
    CCmdTarget::AddCommand(
        Command::StepTimeRecording, [this] { OnStepTimeRecording(); },
        [this](CCmdUI& ui) {
            if (!IsMidiDocument())
                ui.Disable("Needs a MIDI sequence of this document");
            else if (!IsControllerReady())
                ui.Disable("Needs a MIDI input device");
            else if (m_recordingState.drumKit)
                ui.Disable("Not while a drum kit is armed");
            else
                ui.Enable();
            ui.SetCheck(IsRecordArmed() && m_recordingState.stepTime ? 1 : 0);
        });
    for (const auto& [id, setting] : {std::pair{Command::ExternalTimer, int32_t(kSettingExternalTimer)},
                                      std::pair{Command::SynchroStart, int32_t(kSettingSynchroStart)},
                                      std::pair{Command::Metronome, int32_t(kSettingMetronome)}}) {
        CCmdTarget::AddCommand(
            id, [setting = setting] { ToggleRecordingOption(setting); },
            [setting = setting](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck(App() != nullptr && App()->GetSettingBool(setting) ? 1 : 0);
            });
    }
    CCmdTarget::AddCommand(Command::MetronomeSettings, [] {
        if (CQuillora4App* app = App()) {
            CMidiMetronomeDialog dialog(*app, *GetMidiDeviceManager(), app->GetMainFrame());
            dialog.DoModal();
        }
    });
}

bool CQuillora4Doc::IsRecordingPossible() {
    return IsTimerReady() && (CMidiPlayback::GetInputSelection() >> 1) != 0;
}

void CQuillora4Doc::RebindMidiOutput() {
    if (!m_midi)
        return;
    m_midi->UpdateChannelAssignment();
    if (CMidiTransport* transport = CurrentTransport())
        transport->ResendSetup();
}

void CQuillora4Doc::ToggleRecordingOption(int32_t setting) {
    CQuillora4App* app = App();
    if (app == nullptr)
        return;
    const bool on = !app->GetSettingBool(setting);
    // The controller's setters store the setting; the three options are read when a recording starts.
    CMidiPlayback* playback = GetMidiPlayback();
    if (setting == kSettingSynchroStart)
        playback->SetSynchroStart(on);
    else if (setting == kSettingMetronome)
        playback->SetMetronomeOn(on);
    else
        playback->SetExternalTimer(on);
}

bool CQuillora4Doc::IsRecordArmed() const {
    return m_recordingState.recordTrack != nullptr;
}

void CQuillora4Doc::NotifyTransportChanged() {
    // The Mini Console shows this document's transport state; the playback console (its own issue) would get
    // the same notification.
    NotifyTransportState(CQLMiniConsole::kTransportChanged);
}

void CQuillora4Doc::Play() {
    if (m_midi && !IsJukeboxPlaying()) {
        NoticeNoSoundDevice(App());
        m_midi->Play();
    }
}

void CQuillora4Doc::OnPlayPause() {
    if (!m_midi)
        return;
    if (m_midi->IsRecording()) {
        StopRecording();
    } else if (m_midi->IsPlaying()) {
        m_midi->StopPlayback();
    } else if (!IsRecordArmed()) {
        // From an active MIDI view playback starts at the play start the user set there (unless it is
        // paused, when it goes on where it stopped); otherwise where the transport stands.
        CQuillora4App* app = App();
        const int32_t start = m_midi->GetPlayStartTime();
        if (app != nullptr && dynamic_cast<CMidiView*>(app->GetActiveView()) != nullptr && start >= 1 &&
            !m_midi->IsPaused())
            if (CMidiTransport* transport = m_midi->GetTransport(false))
                transport->Locate(start);
        if (!IsJukeboxPlaying()) {
            // The first playback of a run on a machine without sound says so once; it plays all the same.
            NoticeNoSoundDevice(App());
            m_midi->Play();
        }
    } else {
        NoticeNoSoundDevice(App());
        StartArmedRecording();
    }
    NotifyTransportChanged();
}

void CQuillora4Doc::StartArmedRecording() {
    SRecordingState& state = m_recordingState;
    // A target deleted since it was chosen disarms instead of recording into freed memory.
    if (!HoldsTrack(*m_midi, state.recordTrack)) {
        ClearRecordingState();
        return;
    }
    if (!HoldsTrack(*m_midi, state.secondRecordTrack))
        state.secondRecordTrack = nullptr;
    CMidiTransport* transport = m_midi->GetTransport(true);
    if (transport == nullptr)
        return;
    // A transport in shuttle mode records from its shuttle position.
    if (transport->IsShuttle()) {
        m_midi->SetPlayStartTime(transport->GetPosition());
        transport->SetShuttleMode(false);
        UpdateAllViews(nullptr, kHintPlayPosition, nullptr);
    }
    // The user sees what is recorded: the record views' windows come to the top.
    RaiseRecordViews();
    CMidiRecorder* recorder = transport->GetRecorder();
    if (recorder == nullptr)
        return;
    if (state.drumKit) {
        recorder->SetRecordTrack(state.recordTrack);
        m_midi->Record(kRecordDrumKit);
        return;
    }
    std::vector<CMidiTrack*> tracks{state.recordTrack};
    std::vector<int32_t> bounds{kAllKeys};
    if (state.secondRecordTrack != nullptr) {
        // The first track takes the keys up to the split key, the second the keys above it.
        tracks.push_back(state.secondRecordTrack);
        bounds = {std::clamp(state.recordOption, 0, kAllKeys), kAllKeys};
    }
    recorder->SetRecordTracks(tracks, bounds);
    m_midi->Record(state.stepTime ? kRecordStepTime : kRecordRealTime);
}

void CQuillora4Doc::OnStop() {
    if (!m_midi)
        return;
    if (m_midi->IsRecording())
        StopRecording();
    else
        m_midi->Stop();
    NotifyTransportChanged();
}

void CQuillora4Doc::OnRewind() {
    if (!m_midi || IsJukeboxPlaying())
        return;
    if (m_midi->IsRecording())
        StopRecording();
    else
        m_midi->Stop();
    m_midi->SetPlayStartTime(-1);
    UpdateMidiViews(nullptr, kHintPlayPosition, nullptr);
    NotifyTransportChanged();
}

void CQuillora4Doc::OnSetPlayRange() {
    if (!m_midi)
        return;
    if (CMidiPlayRangeDialog* dialog = CMidiPlayRangeDialog::GetInstance()) {
        dialog->SetMidi(m_midi.get());
        return;
    }
    auto* dialog = new CMidiPlayRangeDialog(m_midi.get(), App() != nullptr ? App()->GetMainFrame() : nullptr);
    dialog->show();
}

bool CQuillora4Doc::ChooseRecordTracks(bool twoTracks) {
    CMidiNewTrackDialog dialog(this, App() != nullptr ? App()->GetMainFrame() : nullptr);
    dialog.SetTwoTrackMode(twoTracks);
    if (!dialog.DoModal())
        return false;
    CMidiTrack* first = dialog.GetFirstTrack();
    if (first == nullptr)
        return false;
    m_recordingState.recordTrack = first;
    m_recordingState.secondRecordTrack =
        twoTracks && dialog.IsTwoTracks() ? dialog.GetSecondTrack() : nullptr;
    m_recordingState.recordOption = twoTracks ? dialog.GetKey() : 0;
    return true;
}

void CQuillora4Doc::OpenRecordViews() {
    // The track overview on each target (a recording runs the same when no window can be made). With two,
    // the second track's window takes the top half of the window area and the first track's the bottom half.
    SRecordingState& state = m_recordingState;
    state.recordView = OpenMidiView(2, state.recordTrack->GetPart(), state.recordTrack);
    state.secondRecordView =
        state.secondRecordTrack != nullptr
            ? OpenMidiView(2, state.secondRecordTrack->GetPart(), state.secondRecordTrack)
            : nullptr;
    CChildFrame* first = state.recordView != nullptr ? state.recordView->GetParentFrame() : nullptr;
    CChildFrame* second =
        state.secondRecordView != nullptr ? state.secondRecordView->GetParentFrame() : nullptr;
    QMdiArea* area = first != nullptr ? first->mdiArea() : nullptr;
    if (area == nullptr || second == nullptr || second == first)
        return;
    const QSize room = area->viewport()->size();
    const int half = room.height() / 2;
    for (CChildFrame* frame : {second, first}) {
        if (frame->isMaximized() || frame->isMinimized())
            frame->showNormal();
    }
    second->setGeometry(0, 0, room.width(), half);
    first->setGeometry(0, half, room.width(), room.height() - half);
    second->show();
    first->show();
}

void CQuillora4Doc::OnRecord() {
    if (IsRecordArmed()) {
        m_recordingState.recordTrack = m_recordingState.secondRecordTrack = nullptr;
        m_recordingState.recordView = m_recordingState.secondRecordView = nullptr;
        m_recordingState.newTrack = false;
        NotifyTransportChanged();
        return;
    }
    if (!m_midi || !IsControllerReady() || !IsControllerIdle())
        return;
    if (!ChooseRecordTracks(true)) {
        ClearRecordingState();
        NotifyTransportChanged();
        return;
    }
    OpenRecordViews();
    m_recordingState.newTrack = false;
    m_recordingState.drumKit = false;
    NotifyTransportChanged();
}

void CQuillora4Doc::OnRecordNewTrack() {
    if (IsRecordArmed()) {
        OnRecord();
        return;
    }
    if (!m_midi || !IsControllerReady() || !IsControllerIdle())
        return;
    CMidiPart* part = m_midi->GetPartCount() > 0 ? m_midi->GetPart(0) : nullptr;
    if (part == nullptr)
        return;
    CMidiTrack* track =
        AddMidiTrack(GetTransaction(), part, part->GetTrackCount(), LoadString(kStringNewTrack));
    UpdateAllViews(nullptr, 0, nullptr);
    if (track == nullptr)
        return;
    m_recordingState = SRecordingState();
    m_recordingState.recordTrack = track;
    OpenRecordViews();
    m_recordingState.newTrack = true;
    NotifyTransportChanged();
}

void CQuillora4Doc::OnRecordDrumKit() {
    if (IsRecordArmed()) {
        m_recordingState.drumKit = !m_recordingState.drumKit;
        NotifyTransportChanged();
        return;
    }
    if (!m_midi)
        return;
    if (ChooseRecordTracks(false)) {
        OpenRecordViews();
        // Without MIDI views the target alone arms the drum kit.
        m_recordingState.drumKit = true;
    }
    NotifyTransportChanged();
}

void CQuillora4Doc::OnStepTimeRecording() {
    const bool wasOn = m_recordingState.stepTime;
    m_recordingState.stepTime = !wasOn;
    if (!wasOn)
        OnRecord();
    NotifyTransportChanged();
}

void CQuillora4Doc::StopRecording() {
    if (!m_midi)
        return;
    // The tracks the recorder wrote to, each once, and the notes it put in, taken before the stop ends the
    // recording.
    std::vector<CMidiTrack*> recorded;
    std::vector<CMidiNote*> recordedNotes;
    if (CMidiTransport* transport = CurrentTransport())
        if (CMidiRecorder* recorder = transport->GetRecorder()) {
            for (CMidiTrack* track : recorder->GetRecordTracks())
                if (std::find(recorded.begin(), recorded.end(), track) == recorded.end())
                    recorded.push_back(track);
            recordedNotes = recorder->GetRecordedNotes();
        }
    m_midi->Stop();
    if (IsRecordArmed())
        QuantizeRecordedNotes(recorded, recordedNotes);
    ClearRecordingState();
    NotifyTransportChanged();
}

void CQuillora4Doc::QuantizeRecordedNotes(const std::vector<CMidiTrack*>& tracks,
                                          const std::vector<CMidiNote*>& notes) {
    // Only what was played moves: the notes already in the tracks (grace notes, triplets, whatever the
    // score holds) keep their times, and only the measures the new notes touch are written back into the
    // score. A track deleted during the recording is gone from the sequence and skipped; so is a note the
    // user took back meanwhile.
    const bool score = HasScore();
    std::vector<CMidiNote*> live = LiveRecordedNotes(tracks, notes, score);
    if (live.empty())
        return;
    // The grid is the sequence's quarter; a third of it, at least 1 tick, counts as on the grid. A score's
    // notes are justified to it and written back into the score; a MIDI document's notes are lengthened to
    // it. A played note is never rounded away: a short one keeps one grid.
    const int32_t grid = std::max(m_midi->GetResolution(), 1);
    CMidiQuantizer quantizer;
    quantizer.SetMode(score ? CMidiQuantizer::kModeJustify : CMidiQuantizer::kModeLengthen);
    quantizer.SetTolerance(std::max(grid / 3, 1));
    quantizer.SetTransaction(GetTransaction());
    quantizer.SetOnlyEvents(std::vector<const CMidiTrackEvent*>(live.begin(), live.end()));
    quantizer.SetKeepNotes(true);

    std::vector<CMidiMeasure*> touched;
    std::vector<CMidiMeasure*> starts;
    for (CMidiNote* note : live) {
        CollectTouchedMeasures(note, touched);
        if (std::find(starts.begin(), starts.end(), note->GetMeasure()) == starts.end())
            starts.push_back(note->GetMeasure());
    }
    GetTransaction()->Begin(0);
    for (CMidiMeasure* measure : starts)
        quantizer.QuantizeMeasureDurations(*measure, grid, grid);
    if (score) {
        // Quantizing may have moved a note or its tie pieces into further measures.
        for (CMidiNote* note : LiveRecordedNotes(tracks, live, score))
            CollectTouchedMeasures(note, touched);
        WriteMidiMeasuresToScore(touched, GetTransaction());
    }
    GetTransaction()->End();
    if (score) {
        m_score->Relayout(nullptr);
        m_score->Relayout(nullptr);
    }
    UpdateAllViews(nullptr, 0, nullptr);
}

std::vector<CMidiNote*> CQuillora4Doc::LiveRecordedNotes(const std::vector<CMidiTrack*>& tracks,
                                                         const std::vector<CMidiNote*>& notes,
                                                         bool staffTracksOnly) const {
    // The notes are looked up by address among the tracks' events, never dereferenced before they are found.
    std::vector<const CMidiNote*> wanted(notes.begin(), notes.end());
    std::sort(wanted.begin(), wanted.end());
    std::vector<CMidiNote*> live;
    for (CMidiTrack* track : tracks) {
        if (!HoldsTrack(*m_midi, track) || (staffTracksOnly && track->GetStaff() == nullptr))
            continue;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = track->GetMeasure(m);
            for (int e = 0; measure && e < measure->GetEventCount(); ++e) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
                if (note && std::binary_search(wanted.begin(), wanted.end(), note) &&
                    std::find(live.begin(), live.end(), note) == live.end())
                    live.push_back(note);
            }
        }
    }
    return live;
}

CMidiTransport* CQuillora4Doc::CurrentTransport() const {
    CMidiPlayback* playback = FindMidiPlayback();
    return m_midi && playback != nullptr && playback->GetCurrentMidi() == m_midi.get()
               ? playback->GetTransport()
               : nullptr;
}
