#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMidi;
class CMidiEventFeeder;
class CMidiRecorder;
class CMidiSystem;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;

// The play state of one sequence: the play range, the position in sequence ticks and in played ticks (the
// part's play order unfolded through repeats and jumps), one position per part, the tempo in force, the
// shuttle and recording modes and the offset between the engine's time and the sequence. It owns the
// sequence's event feeder and recorder. The sequence creates it on first use; the playback controller drives
// the current one.
class CMidiTransport {
public:
    explicit CMidiTransport(CMidi* midi);
    ~CMidiTransport();
    CMidiTransport(const CMidiTransport&) = delete;
    CMidiTransport& operator=(const CMidiTransport&) = delete;

    CMidi* GetMidi() const { return m_midi; }
    CMidiEventFeeder* GetFeeder() const { return m_feeder.get(); }
    CMidiRecorder* GetRecorder() const { return m_recorder.get(); }
    CMidiEventFeeder* CreateFeeder();
    CMidiRecorder* CreateRecorder();

    // Played tick <-> sequence tick for part i, and the part's played length.
    int32_t PlayedTick(int part, int32_t tick) const;
    int32_t SequenceTick(int part, int32_t played) const;
    int32_t PartLength(int part) const;

    // Set-up words when the transport becomes current.
    void Bind();
    // The set-up again, for the console: tempo, words, every instrument's set-up, the devices' volumes.
    void ResendSetup();
    // Rewinds to the range start.
    void Reset();
    // Before playing: the set-up, the feeder begins.
    void Prepare();
    // Before recording of the type.
    void PrepareRecording(int32_t type);
    void SetTime(int32_t played, bool resetEnds);
    void MoveTo(int32_t tick, bool resetEnds);

    // The engine's reports.
    void UpdatePosition(int32_t tick);
    void OnPeriod(int32_t time);
    void OnEventTaken(int32_t time, uint32_t cookie);
    void OnInputEvent();
    void OnEnd();
    void OnStopped();

    // Moving the position.
    void Locate(int32_t tick);
    void LocateTime(int32_t played);
    void MoveByMeasures(int32_t count);
    void ShuttleTo(int32_t tick);
    void SetShuttleMode(bool on) { m_shuttle = on; }
    bool IsShuttle() const { return m_shuttle; }

    // Tempo.
    void SetTempoByHand(int32_t beatsPerMinute);
    void ResetTempo();
    void SendTempo();
    int32_t GetTempo() const;
    bool IsTempoByHand() const { return m_tempoByHand; }

    // Keeping the feeder, its iterator and the recorder consistent with model changes.
    void OnTrackInserted(CMidiTrack* track);
    void OnTrackRemoved(CMidiTrack* track);
    void OnEventRemoved(CMidiTrackEvent* event);
    // The sequence goes away: the transport lets go of it; a transport that is not the controller's deletes
    // itself at once.
    void OnMidiDeleted(CMidi* midi);
    // Deletes the transport when its sequence is gone; true when it did.
    bool FreeIfOrphan();

    // True while this transport is the controller's and the controller plays.
    bool IsPlaying() const;
    bool IsRecording() const { return m_recording; }
    bool IsRewound() const { return m_rewound; }
    bool IsLooping() const { return m_loop; }

    int32_t GetPosition() const { return m_position; }
    int32_t GetTime() const { return m_time; }
    int32_t GetOffset() const { return m_offset; }
    int32_t GetRangeStart() const { return m_rangeStart; }
    int32_t GetRangeEnd() const { return m_rangeEnd; }
    void SetRangeEnd(int32_t tick) { m_rangeEnd = tick; }
    int32_t GetRangeEndPlayed() const { return m_rangeEndPlayed; }
    const std::vector<int32_t>& GetPartPositions() const { return m_partPositions; }
    const std::vector<int32_t>& GetPartEnds() const { return m_partEnds; }
    // The system of part 0 that holds the position (found again each time: edits may replace systems).
    CMidiSystem* GetSystem() const;
    int32_t GetSystemRepeat() const { return m_systemRepeat; }

    // The feeder's announcements: a part's position, the tempo of a played tempo event.
    void SetPartPosition(int part, int32_t tick);
    void TakeTempo(int32_t microsecondsPerQuarter);

private:
    // Notification 13 to the mini console and the playback console.
    void NotifyTransportState() const;
    void SendTimeHint(bool playing) const;
    // The earliest start tick of the first measure carrying the play mark, or -1.
    int32_t FindPlayMarkStart() const;

    CMidi* m_midi;
    std::unique_ptr<CMidiEventFeeder> m_feeder;
    std::unique_ptr<CMidiRecorder> m_recorder;
    int32_t m_rangeStart = -1;
    int32_t m_rangeEnd = -1;
    int32_t m_rangeEndPlayed = -1;
    int32_t m_position = -1;
    std::vector<int32_t> m_partPositions;
    std::vector<int32_t> m_partEnds;
    int32_t m_time = -1;
    int32_t m_offset = 0;
    bool m_rewound = true;
    bool m_loop = false;
    bool m_shuttle = false;
    bool m_recording = false;
    std::unique_ptr<CMidiTempo> m_tempo;
    bool m_tempoByHand = false;
    int32_t m_systemRepeat = 0;
};
