#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessageTarget;
class CQuillora4Doc;

// The jukebox plays a list of score and MIDI files one after the other, with an optional pause between
// pieces, without showing them in windows. Its hidden window (a message target) runs the list: it opens each
// file as a document of its own, plays it through the document's play command, listens to the playback
// controller for the end of each piece and opens the next piece while the current one plays. Windows that
// show its state (the floating jukebox window) are its listeners and receive its notices.
//
// One instance, made on first use by GetJukebox. User-interface thread only.
class CJukebox {
public:
    // The window's messages (WM_USER + n): playback started (from the controller, wParam 1 on success),
    // playback stopped (from the controller), start the list, stop the list, toggle pause.
    static constexpr uint32_t kMessageStarted = 0x0400, kMessageStopped = 0x0401;
    static constexpr uint32_t kMessageStartList = 0x0402, kMessageStopList = 0x0403,
                              kMessageTogglePause = 0x0404;
    // Notices posted to the listeners: refresh (also: the list has ended), loading started, loading ended.
    static constexpr uint32_t kNoticeRefresh = 0x0405, kNoticeLoading = 0x0406, kNoticeLoaded = 0x0407;
    // The window timer that ends the pause between pieces.
    static constexpr uint32_t kPauseTimerId = 23;
    static constexpr int32_t kMaxPauseSeconds = 5, kDefaultPauseSeconds = 2;

    // None: no pause; On: paused (between pieces, or by the user); Over: the pause between pieces has run
    // out.
    enum class EPause { None, On, Over };

    CJukebox();
    // Stops the list: the documents it opened are closed and deleted.
    ~CJukebox();
    CJukebox(const CJukebox&) = delete;
    CJukebox& operator=(const CJukebox&) = delete;

    // The hidden window: the controller posts to it, and its pause timer runs on it.
    CMessageTarget* GetWindow() const { return m_window.get(); }

    // The play list: full paths in play order. The "Jukebox" dialog edits it.
    std::vector<std::string>& GetPlayList() { return m_playList; }
    int GetEntryCount() const { return int(m_playList.size()); }
    // Path i; empty when there is no such entry.
    std::string GetEntry(int index) const;
    // The part of path i after its last separator ('/' or '\\'), the whole path without one; empty when there
    // is no such entry.
    std::string GetEntryName(int index) const;

    int GetCurrentIndex() const { return m_currentIndex; }
    int GetNextIndex() const { return m_nextIndex; }
    // The document playing (null between pieces) and the next one, already opened.
    CQuillora4Doc* GetCurrent() const { return m_current.get(); }
    CQuillora4Doc* GetNext() const { return m_next.get(); }
    bool IsLoading() const { return m_loading; }
    // True from the start of the list until it is stopped or has ended.
    bool IsRunning() const { return m_running; }
    EPause GetPause() const { return m_pause; }
    // The pause between pieces in seconds, 0-5.
    int32_t GetPauseSeconds() const { return m_pauseSeconds; }
    void SetPauseSeconds(int32_t seconds);

    // Adds the window as a listener (when not null) and posts the start of the list.
    void AddListenerAndStart(CMessageTarget* window);
    // Removes the window (when not null) and posts the stop of the list.
    void RemoveListenerAndStop(CMessageTarget* window);
    // Removes the window without stopping anything (a listener going away).
    void RemoveListener(CMessageTarget* window);
    // Posts the pause toggle; true when pause was not on at the moment of the call.
    bool TogglePause();

    // The window's message and timer handling.
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnTimer(uint32_t timerId);

private:
    // Opens the documents of the list from the next index on until one opens; null when none is left.
    std::unique_ptr<CQuillora4Doc> OpenNext();
    void OnStartList();
    void PlayFirst();
    void OnPlaybackStarted(bool success);
    void OnPlaybackStopped();
    void PlayNext();
    void OnPauseOver();
    void OnTogglePause();
    void StopList();
    // Starts the current document's playback.
    void PlayCurrent();
    // The playback controller plays (any document).
    static bool IsControllerPlaying();
    static void CloseDocument(std::unique_ptr<CQuillora4Doc>& document);
    void PostToListeners(uint32_t notice);

    std::unique_ptr<CMessageTarget> m_window;
    std::vector<std::string> m_playList;
    int m_currentIndex = 0;
    int m_nextIndex = 0;
    std::unique_ptr<CQuillora4Doc> m_current;
    std::unique_ptr<CQuillora4Doc> m_next;
    std::vector<CMessageTarget*> m_listeners;
    bool m_loading = false;
    bool m_running = false;
    bool m_registered = false;
    int32_t m_pauseSeconds = kDefaultPauseSeconds;
    EPause m_pause = EPause::None;
};

// The jukebox; made when missing and create is set, else null when there is none.
CJukebox* GetJukebox(bool create);
// Ends the jukebox (program exit, tests): its documents are closed and deleted.
void DeleteJukebox();

// True while the jukebox has a current document and the playback controller plays. While it plays, the
// documents' own play and rewind commands do nothing.
bool IsJukeboxPlaying();
