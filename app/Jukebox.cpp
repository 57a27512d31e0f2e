// The jukebox's hidden window: starting and stopping the list, opening each piece quietly as a document of
// its own, moving on when the playback controller reports the end of a piece, the pause between pieces on
// timer 23, and the user's pause.
//
// The window's messages are posted, and opening a document lets waiting events run (a quiet progress dialog
// does), so a notice can arrive while a piece is being opened or after the state it reported has changed.
// The handlers therefore check the state they act on: nothing moves on while a file is being opened (the
// opener moves on afterwards when the current piece ended meanwhile), a stop notice is ignored while the
// controller plays again, and nothing is done once the list has stopped.
#include "app/Jukebox.h"

#include <algorithm>
#include <filesystem>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/TimerLibrary.h"
#include "platform/MessageTarget.h"
#include "platform/ProgressDlg.h"

namespace fs = std::filesystem;

static_assert(CJukebox::kMessageStarted == WM_USER && CJukebox::kMessageStopped == WM_USER + 1);
static_assert(CJukebox::kMessageStartList == WM_USER + 2 && CJukebox::kMessageTogglePause == WM_USER + 4);
static_assert(CJukebox::kNoticeRefresh == WM_USER + 5 && CJukebox::kNoticeLoaded == WM_USER + 7);

namespace {

CJukebox* g_jukebox = nullptr;

// While a piece is opened nobody is asked anything: the application's no-interaction mode bit is set when
// it was clear, and progress dialogs run their work at once without a window. Both are restored afterwards.
class CQuietOpening {
public:
    CQuietOpening() : m_app(CQuillora4App::GetApp()), m_wasQuiet(CProgressDlg::IsQuietMode()) {
        m_setMode = m_app != nullptr && !m_app->TestModeFlag(CQuillora4App::ModeNoUserInteraction);
        if (m_setMode)
            m_app->SetModeFlag(CQuillora4App::ModeNoUserInteraction);
        CProgressDlg::SetQuietMode(true);
    }
    ~CQuietOpening() {
        CProgressDlg::SetQuietMode(m_wasQuiet);
        if (m_setMode && CQuillora4App::GetApp() == m_app)
            m_app->ClearModeFlag(CQuillora4App::ModeNoUserInteraction);
    }
    CQuietOpening(const CQuietOpening&) = delete;
    CQuietOpening& operator=(const CQuietOpening&) = delete;

private:
    CQuillora4App* m_app;
    bool m_wasQuiet;
    bool m_setMode = false;
};

} // namespace

CJukebox* GetJukebox(bool create) {
    if (g_jukebox == nullptr && create)
        g_jukebox = new CJukebox();
    return g_jukebox;
}

void DeleteJukebox() {
    // The jukebox is no longer found while its documents close.
    delete std::exchange(g_jukebox, nullptr);
}

bool IsJukeboxPlaying() {
    CMidiPlayback* playback = FindMidiPlayback();
    return g_jukebox != nullptr && g_jukebox->GetCurrent() != nullptr && playback != nullptr &&
           playback->IsPlaying();
}

CJukebox::CJukebox() : m_window(CreateMessageTarget()) {
    m_window->SetMessageHandler(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) { OnMessage(message, wParam, lParam); });
    m_window->SetTimerHandler([this](uint32_t timerId) { OnTimer(timerId); });
}

CJukebox::~CJukebox() {
    StopList();
    m_window->KillTimer(kPauseTimerId);
}

std::string CJukebox::GetEntry(int index) const {
    return index >= 0 && index < GetEntryCount() ? m_playList[size_t(index)] : std::string();
}

std::string CJukebox::GetEntryName(int index) const {
    const std::string path = GetEntry(index);
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

void CJukebox::SetPauseSeconds(int32_t seconds) {
    m_pauseSeconds = std::clamp(seconds, 0, kMaxPauseSeconds);
}

void CJukebox::AddListenerAndStart(CMessageTarget* window) {
    if (window != nullptr && std::find(m_listeners.begin(), m_listeners.end(), window) == m_listeners.end())
        m_listeners.push_back(window);
    m_window->PostMessage(kMessageStartList, 0, 0);
}

void CJukebox::RemoveListenerAndStop(CMessageTarget* window) {
    RemoveListener(window);
    m_window->PostMessage(kMessageStopList, 0, 0);
}

void CJukebox::RemoveListener(CMessageTarget* window) {
    if (window != nullptr)
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), window), m_listeners.end());
}

bool CJukebox::TogglePause() {
    const bool wasNotOn = m_pause != EPause::On;
    m_window->PostMessage(kMessageTogglePause, 0, 0);
    return wasNotOn;
}

void CJukebox::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    switch (message) {
    case kMessageStarted:
        OnPlaybackStarted(wParam != 0);
        break;
    case kMessageStopped:
        OnPlaybackStopped();
        break;
    case kMessageStartList:
        OnStartList();
        break;
    case kMessageStopList:
        StopList();
        break;
    case kMessageTogglePause:
        OnTogglePause();
        break;
    default:
        break;
    }
}

void CJukebox::OnTimer(uint32_t timerId) {
    if (timerId == kPauseTimerId)
        OnPauseOver();
}

bool CJukebox::IsControllerPlaying() {
    CMidiPlayback* playback = FindMidiPlayback();
    return playback != nullptr && playback->IsPlaying();
}

void CJukebox::PostToListeners(uint32_t notice) {
    const std::vector<CMessageTarget*> listeners = m_listeners;
    for (CMessageTarget* listener : listeners)
        listener->PostMessage(notice, 0, 0);
}

void CJukebox::CloseDocument(std::unique_ptr<CQuillora4Doc>& document) {
    // The document leaves its slot before it closes: closing stops its playback, and nothing reached from
    // there finds it half closed.
    std::unique_ptr<CQuillora4Doc> closing = std::move(document);
    if (closing)
        closing->OnCloseDocument();
}

std::unique_ptr<CQuillora4Doc> CJukebox::OpenNext() {
    m_loading = true;
    for (; m_nextIndex < GetEntryCount(); ++m_nextIndex) {
        const std::string path = m_playList[size_t(m_nextIndex)];
        // Entries are paths the user chose; one that is no regular file (gone, a folder, a device) is
        // skipped.
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            continue;
        auto document = std::make_unique<CQuillora4Doc>();
        bool opened = false;
        {
            CQuietOpening quiet;
            opened = document->OnOpenDocument(path);
        }
        // A document without a sequence would never report the end of its playback.
        if (opened && document->GetMidi() != nullptr) {
            m_loading = false;
            return document;
        }
        CloseDocument(document);
    }
    m_loading = false;
    return nullptr;
}

void CJukebox::OnStartList() {
    if (m_running) {
        // A listener that joins a running list is told where it stands.
        PostToListeners(kNoticeRefresh);
        return;
    }
    if (IsControllerPlaying())
        return;
    if (!m_registered) {
        GetMidiPlayback()->AddListener(m_window.get());
        m_registered = true;
    }
    m_running = true;
    m_pause = EPause::None;
    m_currentIndex = m_nextIndex = 0;
    PlayFirst();
}

void CJukebox::PlayFirst() {
    PostToListeners(kNoticeLoading);
    std::unique_ptr<CQuillora4Doc> first = OpenNext();
    m_currentIndex = m_nextIndex;
    PostToListeners(kNoticeLoaded);
    if (!m_running) {
        // The list was stopped while the piece was being opened.
        CloseDocument(first);
        return;
    }
    m_current = std::move(first);
    if (m_current) {
        PlayCurrent();
    } else {
        StopList();
        PostToListeners(kNoticeRefresh);
    }
}

void CJukebox::PlayCurrent() {
    if (m_current)
        m_current->Play();
}

void CJukebox::OnPlaybackStarted(bool success) {
    if (!m_running)
        return;
    if (!success) {
        OnPlaybackStopped();
        return;
    }
    PostToListeners(kNoticeRefresh);
    // The next piece is opened while this one plays; a playback that is not the jukebox's (between pieces)
    // opens nothing.
    if (m_next || !m_current || m_loading)
        return;
    if (m_nextIndex < GetEntryCount())
        ++m_nextIndex;
    std::unique_ptr<CQuillora4Doc> next = OpenNext();
    PostToListeners(kNoticeLoaded);
    if (!m_running) {
        CloseDocument(next);
        return;
    }
    m_next = std::move(next);
    // The current piece may have ended while the next one was being opened: the jukebox moves on now (and
    // ends the list when nothing was left to open).
    if (!m_current && !IsControllerPlaying())
        PlayNext();
}

void CJukebox::OnPlaybackStopped() {
    if (!m_running || m_pause == EPause::On)
        return; // not running, or the user's pause stopped the controller
    // A notice that was overtaken: the controller plays again.
    if (IsControllerPlaying())
        return;
    CloseDocument(m_current);
    if (m_loading)
        PostToListeners(kNoticeLoading);
    PlayNext();
}

void CJukebox::PlayNext() {
    // Nothing while a document plays, and nothing while the next piece is being opened: its opener moves on.
    if (!m_running || m_loading || IsControllerPlaying())
        return;
    if (m_pauseSeconds == 0 || m_pause != EPause::None) {
        if (m_pauseSeconds > 0 && m_pause == EPause::On)
            return; // still pausing
        m_pause = EPause::None;
        m_currentIndex = m_nextIndex;
        CloseDocument(m_current);
        m_current = std::move(m_next);
        if (m_current) {
            PlayCurrent();
        } else {
            StopList();
            PostToListeners(kNoticeRefresh);
        }
        return;
    }
    m_pause = EPause::On;
    m_window->SetTimer(kPauseTimerId, uint32_t(m_pauseSeconds) * 1000u);
}

void CJukebox::OnPauseOver() {
    m_window->KillTimer(kPauseTimerId);
    if (!m_running)
        return;
    m_pause = EPause::Over;
    PlayNext();
}

void CJukebox::OnTogglePause() {
    if (!m_running)
        return;
    // During the wait between two pieces there is nothing to resume: the wait ends and the next piece starts.
    if (m_pause == EPause::On && !m_current) {
        OnPauseOver();
        return;
    }
    const bool pausing = m_pause == EPause::None;
    if (pausing) {
        m_pause = EPause::On;
    } else {
        m_pause = EPause::None;
        m_window->KillTimer(kPauseTimerId);
    }
    // The document's play-pause command pauses or resumes it. A piece that has just ended is not started
    // again by a pause.
    CMidi* midi = m_current ? m_current->GetMidi() : nullptr;
    if (midi != nullptr && midi->IsPlaying() == pausing)
        m_current->OnPlayPause();
}

void CJukebox::StopList() {
    if (m_pause != EPause::None) {
        m_window->KillTimer(kPauseTimerId);
        m_pause = EPause::None;
    }
    if (m_registered) {
        if (CMidiPlayback* playback = FindMidiPlayback())
            playback->RemoveListener(m_window.get());
        m_registered = false;
    }
    m_running = false;
    CloseDocument(m_next);
    if (m_current) {
        if (IsControllerPlaying())
            GetMidiPlayback()->Stop();
        CloseDocument(m_current);
    }
}
