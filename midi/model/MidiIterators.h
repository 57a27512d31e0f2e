#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPlayOrder;

// Where an iterator stands: the current event (null at a jump boundary and when not positioned), the measure
// being played when that is not the event's own (a measure repeating the previous one plays that earlier
// measure's events) or when there is no event, and a signed word: the iterators set it to 1 after a forward
// step, a measure change or a forward seek and to -1 after a backward step inside a measure or a backward
// seek; the playback feeder reuses it as the number of the event's next message.
struct tagMidiPosition {
    CMidiMeasure* measure = nullptr;
    CMidiTrackEvent* event = nullptr;
    int32_t number = 0;

    // The event alone, no measure.
    void Set(CMidiTrackEvent* newEvent, int32_t newNumber);
    // The measure is kept only when there is no event or it is not the event's own measure.
    void SetInMeasure(CMidiTrackEvent* newEvent, CMidiMeasure* newMeasure, int32_t newNumber);
    // The stored measure, else the event's measure (null when neither).
    CMidiMeasure* GetMeasure() const;
    // The absolute sounding tick: the stored measure's system start plus the event's time in its measure (the
    // system start alone without an event); without a stored measure the event's own absolute tick; 0 when
    // there is neither.
    int32_t GetTime() const;
    // The part through the stored measure's track, else through the event's track.
    CMidiPart* GetPart() const;
    void Clear() { *this = tagMidiPosition(); }
    void Assign(const tagMidiPosition& other) { *this = other; }
};

// The common face of the event iterators. Time kind 1 selects the events' notated times, any other value
// the sounding times. Iterators never filter: every event of the walked measure lists is delivered, the end
// of track included.
class IMidiIterator {
public:
    IMidiIterator() = default;
    IMidiIterator(const IMidiIterator&) = delete;
    IMidiIterator& operator=(const IMidiIterator&) = delete;
    virtual ~IMidiIterator() = default;

    // Positions just before the first event at or after the tick (forward) or just after the last event
    // before it (backward), on the play-order timeline; the next Step delivers that event.
    virtual void Seek(int32_t kind, int32_t tick) = 0;
    // SetDirection, then Seek.
    virtual void SeekDirected(bool forward, int32_t kind, int32_t tick) = 0;
    // The next event (or jump boundary) in the direction of travel; false once past the end.
    virtual bool Step() = 0;
    virtual void SetDirection(bool forward) = 0;
    // The current system, null when none.
    virtual CMidiSystem* GetSystem() const = 0;
    // The tick of the current position on the iterator's timeline.
    virtual int32_t GetTime(int32_t kind) const = 0;
    int32_t GetSoundingTime() const { return GetTime(0); }
    // True after construction and after a seek, until the first step.
    virtual bool IsBeforeStart() const = 0;
    // True once the walk has run past its last event.
    virtual bool IsAtEnd() const = 0;
    bool IsValid() const { return !IsBeforeStart() && !IsAtEnd(); }
    virtual bool IsForward() const = 0;

    const tagMidiPosition& GetPosition() const { return m_position; }
    // The feeder writes the message number it resumes at into the position.
    tagMidiPosition& GetPosition() { return m_position; }

protected:
    tagMidiPosition m_position;
};

// Walks the events of one track measure by measure, forward or backward. With a play order the systems come
// in its entries (repeats, endings and jumps unfolded) and the timeline is the played one; without one (a
// part that follows no score) they come in the part's system list. A measure flagged to repeat the previous
// measure plays the nearest earlier unflagged measure's events at its own times. Where the play order jumps
// (the next system is not the physical successor), the walk first delivers a boundary position without an
// event. Empty measures are skipped, except the one right after a jump, which gives the boundary.
class CMidiTrackIterator : public IMidiIterator {
public:
    // The play order is shared (not owned); null walks the system list.
    CMidiTrackIterator(bool forward, CMidiTrack* track, CPlayOrder* playOrder = nullptr);
    // The iterator owns the play order.
    CMidiTrackIterator(bool forward, CMidiTrack* track, std::unique_ptr<CPlayOrder> playOrder);
    ~CMidiTrackIterator() override;

    void Seek(int32_t kind, int32_t tick) override;
    void SeekDirected(bool forward, int32_t kind, int32_t tick) override;
    // As Seek, but the tick lies on the part's own (not unfolded) system timeline; with a play order the
    // first entry that plays that system is taken, or the nearest played one in the direction of travel.
    virtual void SeekTime(int32_t kind, int32_t tick);
    virtual void SeekDirectedTime(bool forward, int32_t kind, int32_t tick);
    bool Step() override;
    // Turning round makes an unstarted iterator finished and a finished one unstarted; a positioned one
    // keeps its place, so the next step delivers the event behind it.
    void SetDirection(bool forward) override;
    CMidiSystem* GetSystem() const override { return m_system; }
    // Unstarted: the smallest 32-bit value forward, the largest backward (so it sorts on top); finished: the
    // reverse. An event: the current system's start on the timeline plus the event's time. A boundary: the
    // system's start forward, its end backward.
    int32_t GetTime(int32_t kind) const override;
    bool IsBeforeStart() const override { return m_beforeStart; }
    bool IsAtEnd() const override { return !m_beforeStart && !m_measure; }
    bool IsForward() const override { return m_forward; }

    // The system behind the current one in the direction of travel (the previous play-order entry's, or the
    // neighbour in the list); null at the ends and without a current system.
    CMidiSystem* GetPassedSystem() const;
    // The track's measure in the system, or, when that measure repeats the previous one, the nearest earlier
    // measure of the track that does not (the system's own when there is none); null for a null system.
    CMidiMeasure* FindPlayableMeasure(CMidiSystem* system) const;

    CMidiTrack* GetTrack() const { return m_track; }
    CPlayOrder* GetPlayOrder() const { return m_playOrder; }
    // The current play-order entry; -1 before the first.
    int GetPlayOrderIndex() const { return m_index; }
    // The current event, null at a boundary and when not positioned.
    CMidiTrackEvent* GetEvent() const { return m_position.event; }

private:
    bool EnterNextMeasure();
    bool EnterPreviousMeasure();
    // Positions inside the system at a time counted from the system's start.
    void PlaceInSystem(int32_t kind, int32_t time);
    // The play-order entry's system, null out of range.
    CMidiSystem* EntrySystem(int index) const;
    int32_t EntryStart(int index) const;
    CMidiMeasure* OwnMeasure() const;
    // A seek that finds no place: no measure, no position, offset 0 (the before-start flag is the caller's).
    void Unplace();
    void SetAtEnd();

    CMidiTrack* m_track;
    CPlayOrder* m_playOrder;
    std::unique_ptr<CPlayOrder> m_ownedPlayOrder;
    bool m_jumped = false;
    int m_index = -1;
    CMidiSystem* m_system = nullptr;
    CMidiMeasure* m_measure = nullptr;
    // Index into the walked measure's event list; the list's size is its end.
    int m_cursor = 0;
    bool m_beforeStart = true;
    bool m_forward;
    // The start of the current system on the walk's timeline.
    int32_t m_offset = 0;
};

// The order of track iterators in a flat iterator, for a time kind: the earlier time first; at equal times,
// within one part, the earlier play-order entry (or system), then a jump boundary before events; otherwise
// the lower global track number.
class CMidiIteratorLess {
public:
    explicit CMidiIteratorLess(int32_t kind) : m_kind(kind) {}
    bool operator()(const CMidiTrackIterator* x, const CMidiTrackIterator* y) const;

private:
    int32_t m_kind;
};

// Merges one track iterator per track into one time-ordered walk: all tracks of a sequence, all tracks of
// one part, or a chosen list of tracks. Play orders are built once per part and shared by that part's track
// iterators. A jump boundary is reported once per part. After a step only the stepped track iterator moves to
// its sorted place; the whole set is sorted again only after seeks, direction changes and the two repairs
// (AddTrack, SkipEvent).
class CMidiFlatIterator : public IMidiIterator {
public:
    // Every track of every part; with byPlayOrder each part's play order is built and owned.
    CMidiFlatIterator(bool forward, CMidi* midi, bool byPlayOrder);
    // Every track of the part, sharing the given play order (null walks the system list), not owned.
    CMidiFlatIterator(bool forward, CMidiPart* part, CPlayOrder* playOrder);
    // The same, owning the play order.
    CMidiFlatIterator(bool forward, CMidiPart* part, std::unique_ptr<CPlayOrder> playOrder);
    // The listed tracks in list order; with byPlayOrder each part's play order is built when first met.
    CMidiFlatIterator(bool forward, const std::vector<CMidiTrack*>& tracks, bool byPlayOrder);
    ~CMidiFlatIterator() override;

    void Seek(int32_t kind, int32_t tick) override;
    void SeekDirected(bool forward, int32_t kind, int32_t tick) override;
    // Every track iterator's SeekTime (the part's own system timeline).
    void SeekTime(int32_t kind, int32_t tick);
    bool Step() override;
    // Turning round: every track iterator turns, and all but the current top step once (their pending event
    // lies behind them now); then the set is ordered by sounding time again.
    void SetDirection(bool forward) override;
    CMidiSystem* GetSystem() const override;
    int32_t GetTime(int32_t kind) const override;
    bool IsBeforeStart() const override;
    bool IsAtEnd() const override;
    bool IsForward() const override { return m_forward; }

    // The track iterator on top (the next to deliver), null without tracks.
    CMidiTrackIterator* Top() const;
    // Joins a track (one added to the sequence while walking): it is sought to the current sounding time.
    void AddTrack(CMidiTrack* track);
    // Steps past the event wherever a track iterator stands on it; called before the event is removed.
    void SkipEvent(const CMidiTrackEvent* event);
    int GetTrackIteratorCount() const { return int(m_iterators.size()); }

private:
    // The play order of the part, building it on first meeting when the iterator builds its own.
    CPlayOrder* PlayOrderFor(CMidiPart* part);
    void SortAll();
    // Moves the top, just stepped, to its sorted place.
    void ResortTop();
    void CopyTop();

    std::vector<std::unique_ptr<CMidiTrackIterator>> m_iterators;
    int32_t m_kind = 0;
    // Indexed by part index; a part met without a play order holds null.
    std::vector<CPlayOrder*> m_playOrders;
    std::vector<bool> m_partMet;
    std::vector<std::unique_ptr<CPlayOrder>> m_ownedPlayOrders;
    bool m_buildsPlayOrders = false;
    bool m_forward;
};
