// The application's share of playback: at start-up the playback controller is made and loads the engine
// (with the sampled-sound player as one of its outputs), the device manager is made and MIDI echo starts;
// the idle handler gives open plug-in editors their idle time; the event filter gives keys to the
// computer-keyboard player and the step-time keypad; at exit the controller, the device manager and the
// keyboard player go.
#include <QEvent>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTimer>

#include "app/Jukebox.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "app/VirtualKeys.h"
#include "midi/model/Midi.h"
#include "midi/playback/KeyboardPlayer.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/SoundDeviceNotice.h"
#include "midi/playback/TimerLibrary.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "platform/MessageTarget.h"
#include "platform/StringTable.h"
#include "platform/qt/QtMessageTarget.h"
#include "score/model/NotePreview.h"
#include "score/structure/Score.h"
#include "ui/dialogs/SoundDeviceNoticeBox.h"
#include "ui/dialogs/StepRecWnd.h"
#include "ui/midi/MidiDeviceDialog.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/VstPlaybackSetup.h"

namespace {

constexpr uint32_t kStringSilentPreview = 47460;
// While a plug-in editor is open the event loop wakes this often to give it idle time.
constexpr int kEditorIdleMs = 20;

// The preview the program installs: the controller sounds it; with no output device chosen nothing can be
// heard, and the status bar says so the first time in a run.
class CStatusNotePreview : public INotePreview {
public:
    explicit CStatusNotePreview(CQuillora4App& app) : m_app(app) {}
    void PlayNotePreview(int32_t key, int32_t duration, CMidiTrack* track) override {
        SayWhenSilent();
        GetMidiPlayback()->PlayNotePreview(key, duration, track);
    }
    void PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold) override {
        SayWhenSilent();
        GetMidiPlayback()->PlayNotePreview(key, duration, instrument, hold);
    }
    void EndPreview() override {
        if (CMidiPlayback* playback = FindMidiPlayback())
            playback->EndPreview();
    }
    bool HasSaidSilent() const { return m_saidSilent; }

private:
    void SayWhenSilent() {
        if (m_saidSilent || (IsTimerLibraryLoaded() && CMidiPlayback::GetActiveOutputMask() != 0))
            return;
        m_saidSilent = true;
        if (CMainFrame* frame = m_app.GetMainFrame())
            frame->SetPaneText(0, LoadString(kStringSilentPreview));
    }

    CQuillora4App& m_app;
    bool m_saidSilent = false;
};

// The open score or MIDI document that is this document context; null when it has been closed.
CQuillora4Doc* FindOpenDocument(const CQuillora4App& app, const CDocumentContext* context) {
    for (CQuillora4App::ETemplate which : {CQuillora4App::ScoreTemplate, CQuillora4App::MidiTemplate})
        if (CMultiDocTemplate* documents = app.GetTemplate(which))
            for (const auto& document : documents->GetDocuments())
                if (auto* open = dynamic_cast<CQuillora4Doc*>(document.get());
                    open != nullptr && static_cast<const CDocumentContext*>(open) == context)
                    return open;
    return nullptr;
}

} // namespace

void CQuillora4App::CreatePlaybackController() {
    // The controller's hidden window and every listener's receive their messages through Qt's event queue.
    if (m_messageTargets)
        SetMessageTargetFactory(m_messageTargets);
    else
        SetMessageTargetFactory([] { return std::unique_ptr<CMessageTarget>(new CQtMessageTarget()); });
    CMidiPlayback* playback = GetMidiPlayback();
    playback->SetSettings(this);
    // The sampled-sound player becomes the engine's output "VST plugins": its hooks are registered as the
    // engine is loaded.
    SetCustomMidiOutHooks(GetNativeSoundsPlayerHooks());
    InstallVstWindowFactory();
    playback->LoadTimerLibrary();
    // Open plug-in editors get idle time whenever the program is idle, and keep getting it while one is open.
    AddIdleHandler([this] {
        CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
        if (player != nullptr && player->IdleEditors())
            QTimer::singleShot(kEditorIdleMs, this, [] {});
    });
    // Note heads, the step keypad and the instrument dialog sound their notes through the controller.
    m_notePreview = std::make_unique<CStatusNotePreview>(*this);
    SetNotePreview(m_notePreview.get());
    // The step-time keypad opens and closes with a step recording.
    InstallStepRecWndOpener();
    // The notice that playback runs silently is the program's checked message box.
    InstallNoSoundDeviceNoticeBox();
    // The recorder reports the end of every recording. One that ended in the engine (MIDI Stop from the
    // input, the play range's end) is folded back by its document as one stopped from the document is, once
    // the engine's message that ended it has been handled: outside the stop, so the write-back never runs
    // inside an edit or a message in progress. A recording the document stopped itself is no longer armed
    // by then and is passed over.
    SetRecordingFinisher([this](CDocumentContext* context) {
        QTimer::singleShot(0, this, [this, context] {
            CQuillora4Doc* document = FindOpenDocument(*this, context);
            CMidi* midi = document != nullptr ? document->GetMidi() : nullptr;
            if (midi != nullptr && document->IsRecordArmed() && !midi->IsRecording())
                document->StopRecording();
        });
    });
}

void CQuillora4App::CreateMidiDeviceManager() {
    // The device dialog, and after it every open score's event times (the mod-wheel option changes them).
    SMidiDeviceUi& ui = GetMidiDeviceUi();
    ui.runDeviceDialog = RunMidiDeviceDialog;
    ui.recomputeScoreTimes = [this] {
        if (CMultiDocTemplate* scores = GetTemplate(ScoreTemplate))
            for (const auto& document : scores->GetDocuments())
                if (auto* score = dynamic_cast<CQuillora4Doc*>(document.get()); score && score->HasScore())
                    score->GetScore()->ComputeEventTimes();
    };
    // After a new device set-up the console opens again, with the ports now chosen, for the active document
    // (else for the document it showed).
    ui.reopenConsole = [this] {
        CMidiConsole* console = CMidiConsole::GetConsole();
        if (console == nullptr)
            return;
        CView* view = m_mainFrame != nullptr ? m_mainFrame->GetActiveView() : nullptr;
        auto* document = view != nullptr ? dynamic_cast<CQuillora4Doc*>(view->GetDocument()) : nullptr;
        if (document == nullptr || document->GetMidi() == nullptr)
            document = console->GetMidi() != nullptr
                           ? dynamic_cast<CQuillora4Doc*>(console->GetMidi()->GetDocument())
                           : nullptr;
        console->SetCloseDocument(false);
        console->OnButtonClose();
        if (document != nullptr)
            document->ShowPlaybackConsole(true);
    };
    GetMidiDeviceManager();
}

void CQuillora4App::StartMidiEcho() {
    GetMidiPlayback()->StartEcho();
}

bool CQuillora4App::RoutePlaybackMessage(QObject* receiver, QEvent* event) {
    // The engine's messages reach the controller through its own message target; here only keys are routed:
    // to the computer-keyboard player while it is enabled (never the space bar), then to the step keypad.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // A key event travels from the window to the focus widget and up its parents: it is routed once, at the
    // first widget that receives it.
    if (receiver == nullptr || !receiver->isWidgetType())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (event == m_lastRoutedKey && key->timestamp() == m_lastRoutedKeyTime && type == m_lastRoutedKeyType)
        return false;
    m_lastRoutedKey = event;
    m_lastRoutedKeyTime = key->timestamp();
    m_lastRoutedKeyType = type;
    if (RouteKeyToKeyboardPlayer(event))
        return true;
    if (CStepRecWnd* keypad = GetOpenStepRecWnd())
        return StepKeypadPreTranslate(keypad, event);
    return false;
}

void CQuillora4App::DeletePlaybackObjects() {
    if (m_notePreview != nullptr && GetNotePreview() == m_notePreview.get())
        SetNotePreview(nullptr);
    m_notePreview.reset();
    // The jukebox closes the documents it opened while playback can still stop them.
    DeleteJukebox();
    // Playback stops and the preview ends while the engine can still silence the notes; the engine goes
    // before the controller's window, so nothing is posted to a window that no longer exists.
    if (CMidiPlayback* playback = FindMidiPlayback()) {
        playback->Stop();
        playback->EndPreview();
        playback->StopEcho();
    }
    SetRecordingFinisher({});
    FreeTimerLibrary();
    DeleteMidiPlayback();
    DeleteMidiDeviceManager();
    DeleteKeyboardPlayer();
    GetMidiDeviceUi().runDeviceDialog = nullptr;
    GetMidiDeviceUi().recomputeScoreTimes = nullptr;
    GetMidiDeviceUi().reopenConsole = nullptr;
    SetMessageTargetFactory({});
    SetNoSoundDeviceNoticePresenter({});
}
