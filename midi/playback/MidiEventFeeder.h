#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "midi/model/MidiIterators.h"
#include "midi/playback/TimerLibrary.h"

class CMidi;
class CMidiInstrument;
class CMidiNote;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiTransport;

// Keeps the engine's play buffer filled while a sequence plays. It walks the sequence in time order with a
// flat iterator, puts every message of every sounding event into the buffer with its time, remembers each
// record put until the engine reports it played and then announces the played events: the part positions
// advance, the views highlight the sounding notes, and program, pan, volume and tempo events update the
// channel state. It keeps overlapping notes on one key from cutting each other short, switches off held
// notes where the play order jumps, loops the play range and serves the shuttle. One per transport.
class CMidiEventFeeder {
public:
    static constexpr uint32_t kBufferRecords = 4096;
    // Per device channel (16) x key (128) of the end table, for each device index.
    static constexpr int kEndTableSize = 2048;

    explicit CMidiEventFeeder(CMidiTransport* transport);
    ~CMidiEventFeeder();
    CMidiEventFeeder(const CMidiEventFeeder&) = delete;
    CMidiEventFeeder& operator=(const CMidiEventFeeder&) = delete;

    TimerBuffer GetBuffer() const { return m_buffer; }

    // Empties the buffer and the lists, switches the highlights off, forgets the iterator.
    void Reset();
    // Starts feeding from the transport's time.
    void Begin();
    // The shuttle fill in shuttle mode, else a normal fill, or true while records are pending.
    bool Refill();
    // Fills the buffer; false when the end is reached and no loop goes on.
    bool Fill();
    // The engine played the record with the cookie: its events and those before it are announced.
    void OnEventsTaken(uint32_t cookie);
    void MoveShuttle(int32_t tick);
    bool IsForward() const;
    int32_t GetShuttlePosition() const { return m_shuttlePosition; }

    void OnTrackInserted(CMidiTrack* track);
    void OnTrackRemoved(CMidiTrack* track);
    void OnEventRemoved(CMidiTrackEvent* event);
    void OnMidiDeleted(CMidi* midi);

    // Switches every lit note off (one "off" highlight each).
    void ClearHighlights();

    size_t GetPendingCount() const { return m_pending.size(); }
    size_t GetHighlightCount() const { return m_highlighted.size(); }

private:
    struct SPending {
        tagMidiPosition position;
        uint32_t id = 0;
        // The loop's jump back to the range start: notes still lit go dark when playback passes it.
        bool loopJump = false;
    };

    // Moves the iterator to the time; with clear the lit notes go dark at once.
    void Reposition(bool shuttle, int32_t time, bool clear = true);
    bool FillShuttle();
    bool WrapLoop(int32_t time);
    void NoteStarted(const tagMidiPosition& position);
    bool NoteEndAllowed(const tagMidiPosition& position);
    bool ReleaseHeldNotes(int32_t time, const tagMidiPosition& marker);
    // Adds a pending entry and answers its cookie.
    uint32_t AddPending(const tagMidiPosition& position);
    bool Put(uint32_t time, uint32_t word, uint32_t reverse, uint32_t cookie, uint32_t cookie2);
    bool IsFull() const;
    void Announce(const tagMidiPosition& entry);
    void SendHighlight(const tagMidiPosition& entry, bool on) const;
    // The end table's slot of a note: its instrument's device, real channel and key; -1 when none.
    int EndSlot(const CMidiTrackEvent* event) const;
    std::vector<std::vector<CMidiNote*>>& HeldLists();
    void AnnounceProgram(CMidiInstrument* instrument, int32_t program);
    void AnnouncePan(CMidiInstrument* instrument, int32_t pan);
    void AnnounceVolume(CMidiInstrument* instrument, int32_t volume);

    CMidiTransport* m_transport;
    TimerBuffer m_buffer = 0;
    std::list<SPending> m_pending;
    uint32_t m_nextCookie = 1;
    std::vector<tagMidiPosition> m_highlighted;
    std::unique_ptr<CMidiFlatIterator> m_iterator;
    bool m_iteratorPlain = false;
    std::vector<std::vector<CMidiNote*>> m_heldNotes;
    int32_t m_shuttlePosition = 0;
    int32_t m_windowLow = INT32_MIN;
    int32_t m_windowHigh = INT32_MAX;
    // Indexed by (device index x 16 + channel) x 128 + key: the latest end tick of the notes put so far.
    std::vector<int32_t> m_endTable;
};
