#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"

class CDrumStyle;
class CMeasure;
class CMidiChangeSet;
class CMidiDurationEndEvent;
class CMidiMetaKeySignature;
class CMidiNoteGroup;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class COperationTransaction;

// One track's cell of one MIDI system: the container of that track's events for the time span of the system,
// and the partner of a score measure when the sequence follows a score. The track owns the measure; the
// system's slot for the track points at it. The measure owns its events and keeps them in the event order
// (MidiOrdering.h); it also lists the performance groups acting on notes in it, and re-derives the sounding
// values of its events when its part's change set applies it.
class CMidiMeasure : public CMidiRangeSelectionObject {
public:
    // An empty measure, in no track and no system.
    explicit CMidiMeasure(int32_t id);
    // Groups leave, the events are destroyed and the system's slot is emptied.
    ~CMidiMeasure() override;

    // Links and geometry.
    // The owning track, null while detached.
    CMidiTrack* GetTrack() const { return m_track; }
    // The system whose slot holds the measure, or null.
    CMidiSystem* GetSystem() const { return m_system; }
    // The linked score measure, or null.
    CMeasure* GetScoreMeasure() const;
    // The neighbours in the track, or null.
    CMidiMeasure* GetPrevious() const;
    CMidiMeasure* GetNext() const;
    // The system's measure length times its measure count; 0 without system.
    int32_t GetLength() const;
    int32_t GetTicksPerBeat() const;
    // Score units (1/43008 quarter) to ticks by the system.
    int32_t ScoreUnitsToTicks(int32_t value) const;
    // The four time-signature values of the system (4, 4, 120, 8 without).
    void GetTimeSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                          int32_t& thirtySeconds) const;
    bool GetRepeatLast() const { return m_repeatLast; }
    void SetRepeatLast(bool on) { m_repeatLast = on; }

    // Key signature of the measure's slot (nothing without track, part or system).
    // This track's key-signature event in effect; with fallback the conductor's when this track has none.
    CMidiMetaKeySignature* GetKeySignatureEvent(bool fallback) const;
    void SetKeySignatureValue(int32_t key, bool minor);
    void RemoveKeySignature();
    // Undoable. A measure linked to a score measure changes the score measure's key signature (sharps for a
    // positive key, flats for a negative one) and its key event follows through the link; the score keeps no
    // major or minor, so minor is not taken there. Without a score measure, the measure's key event is
    // changed, or one is inserted.
    bool SetKeySignatureWithUndo(COperationTransaction* transaction, int32_t key, bool minor);
    // Undoable edits of the linked score measure: its repeat-last flag, and its voice order (the score's
    // voice renumbering from this measure on). False for a measure without score measure.
    bool SetRepeatLastWithUndo(COperationTransaction* transaction, bool on);
    bool ReorderVoicesWithUndo(COperationTransaction* transaction);

    // Events.
    // Takes the event in at its sorted place, registers its instrument use and lets it attach (a duration
    // event files its end marker). False (and the event is left alone) for null or an event another measure
    // holds.
    // Tempo and time-signature events go to the first track's measure of the system instead (unless this
    // measure is linked to a score measure).
    bool AddEvent(std::unique_ptr<CMidiTrackEvent> event);
    // Where AddEvent files an event of the status and subtype: the system's first-track measure for tempo and
    // time signatures of an unlinked measure, else this measure.
    CMidiMeasure* GetConductorMeasureFor(uint32_t status, int32_t subtype);
    // Takes the event out (instrument use unregistered) and hands it to the caller; null when it is not in
    // this measure.
    std::unique_ptr<CMidiTrackEvent> RemoveEvent(CMidiTrackEvent* event);
    // RemoveEvent and destroy; false when it is not in this measure.
    bool DeleteEvent(CMidiTrackEvent* event);
    // Re-files an event of this measure at its sorted place, scanning from after `after` (the start for
    // null); an `after` that is not in the list appends it. A duration event's marker follows.
    void InsertEventSorted(CMidiTrackEvent* event, CMidiTrackEvent* after);
    // Gives an end marker of this measure its new times and moves it to the place RemoveEvent and AddEvent
    // would give it there (after every event that does not sort after it), without their bookkeeping, which a
    // marker does not need. False, with nothing changed, when the marker is not in this measure.
    bool RefileEndEvent(CMidiDurationEndEvent* marker, int32_t time, int32_t notatedTime);
    // Removes every group, then destroys every event.
    void Clear();
    // Regenerates the measure from a drum pattern: the events are destroyed and the pattern's notes for each
    // bar of the system (bars numbered from firstBar) are made for the percussion instrument. The track's
    // first measure keeps its first pan (controller 10) and volume (controller 7) events, made from the
    // percussion instrument when missing; without a pattern they go too and the measure stays empty.
    void FillFromDrumPattern(CDrumStyle* pattern, int32_t firstBar);
    // Removes every group and every event that is not an automatic program change or the end of track (of a
    // staff-linked track; every event for another track), with undo; generated events are destroyed
    // directly. The key event of a measure whose score measure has a key signature stays too.
    void ClearWithUndo(COperationTransaction* transaction);
    // Stable sort in time order (mode 0) or notated order (mode 1).
    void SortEvents(int mode);
    void SortByTime() { SortEvents(0); }
    void SortByNotatedTime() { SortEvents(1); }

    int GetEventCount() const { return int(m_events.size()); }
    // Event i in list order, null out of range.
    CMidiTrackEvent* GetEvent(int i) const;
    int IndexOfEvent(const CMidiTrackEvent* event) const;
    // Searches (null when none).
    CMidiTrackEvent* FindEventById(int32_t id) const;
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* GetPrevEvent(const CMidiTrackEvent* event) const;
    // Status byte and first data (meta type, controller, key; a program change matches data 0).
    CMidiTrackEvent* FindNext(const CMidiTrackEvent* after, uint32_t status, int32_t data) const;
    CMidiTrackEvent* FindPrev(const CMidiTrackEvent* before, uint32_t status, int32_t data) const;
    CMidiTrackEvent* FindFirstAtOrAfter(int32_t tick, int mode) const;
    CMidiTrackEvent* FindLastBefore(int32_t tick, int mode) const;
    CMidiTrackEvent* FindFirstMatchAtOrAfter(int32_t tick, uint32_t status, int32_t data) const;
    CMidiTrackEvent* FindLastMatchBefore(int32_t tick, uint32_t status, int32_t data) const;
    CMidiTrackEvent* FindNoteOn(int32_t tick, int32_t key) const;
    // Whether an event matches (status, data) as the searches test it.
    static bool Matches(const CMidiTrackEvent* event, uint32_t status, int32_t data);

    bool HasMarked() const;
    bool HasFlagged() const;
    // Every event releases its score link.
    void ReleaseEventLinks();
    // Lowest and highest note key (-1 without notes); the scan ends at the first later note without length.
    void ComputeKeyRange();
    int32_t GetLowestKey() const { return m_lowestKey; }
    int32_t GetHighestKey() const { return m_highestKey; }
    void ComputeVoicesUsed();
    bool IsVoiceUsed(int voice) const { return voice >= 0 && voice < 4 && m_voicesUsed[size_t(voice)]; }
    // Adds every note key to sum, counts it and sets table[key] (128 entries).
    void CollectKeys(int64_t& sum, int32_t& count, uint8_t* table) const;
    // Adds (or removes) the instrument use of every channel-voice event to the track's maps.
    void RegisterInstrumentUses();
    void UnregisterInstrumentUses();

    // Groups (two-sided with the group). They are listed in the order they joined; Perform puts them in
    // performance order (kind, then start time) before it applies them.
    int GetGroupCount() const { return int(m_groups.size()); }
    CMidiNoteGroup* GetGroup(int i) const;
    bool AddGroup(CMidiNoteGroup* group);
    bool RemoveGroup(CMidiNoteGroup* group);
    void RemoveAllGroups();

    // Recursive selection operations.
    void SelectAll(bool self);
    void DeselectAll(bool self);
    void MarkTimeRange(int32_t start, int32_t end, uint32_t mask);
    void MarkAll(bool self);
    void UnmarkAll(bool self);
    void SetFlaggedAll(bool value, bool self);
    void FlagMarkedAll(bool self);

    // Recomputation.
    // Queues the measure in its part's change set; with reapply its groups apply themselves to it.
    void MarkChanged(bool reapply);
    // Marks the measure changed before an edit of its events.
    void PrepareEdit() { MarkChanged(false); }
    // Applies the part's change set; nothing without track.
    void ApplyChanges(bool perform);
    // Re-derives the events from their score chunks, then performs (or sorts).
    void Refresh(bool perform);
    // The groups apply their rules, overlaps and duplicate tempos are resolved, the list is sorted.
    void Perform();
    void ResolveOverlaps();
    void RemoveDuplicateTempos();
    // Moves every event (note-offs follow their notes) to the track of its channel.
    void SplitEventsToTracks(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack);

    // Undoable structure edits.
    // Deletes the measure's events with undo, then the measure (COpMidiMeasureDel).
    bool DeleteWithUndo(COperationTransaction* transaction);

private:
    // The track and the system set these links as they file the measure.
    friend class CMidiTrack;
    friend class CMidiSystem;
    friend class CMidiNoteGroup;
    friend class CMidiChangeSet;

    // The place an event takes in the list: after every event that comes before or with it.
    size_t SortedPosition(const CMidiTrackEvent* event, size_t from) const;
    // Puts the sustain events of the tick of index into ascending values.
    void SettleSustain(int32_t time);
    // The track's instrument-use maps for the event.
    void RegisterUse(CMidiTrackEvent* event, bool add);
    void SortGroups();

    CMidiTrack* m_track = nullptr;
    // Position in the track's list, kept by the track.
    int m_indexInTrack = -1;
    CMidiSystem* m_system = nullptr;
    std::vector<std::unique_ptr<CMidiTrackEvent>> m_events;
    std::vector<CMidiNoteGroup*> m_groups;
    // The change set that has the measure queued, marked as just built, or among its last applied.
    const CMidiChangeSet* m_queuedIn = nullptr;
    const CMidiChangeSet* m_justBuiltIn = nullptr;
    const CMidiChangeSet* m_lastAppliedIn = nullptr;
    int32_t m_lowestKey = -1;
    int32_t m_highestKey = -1;
    bool m_repeatLast = false;
    std::array<bool, 4> m_voicesUsed{};
};

// Undoable creation of a measure of the track in the system (COpMidiMeasureIns, group "Add midi measure");
// returns the track's measure in that system.
CMidiMeasure* AddMeasureWithUndo(COperationTransaction* transaction, CMidiTrack* track, CMidiSystem* system);
