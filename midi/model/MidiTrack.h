#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"

class CMidiStyle;
class CMidiStylesGroup;

class CMidiInstrument;
class CMidiMeasure;
class CMidiMetaEOT;
class CMidiNote;
class CMidiPart;
class CMidiProgramChange;
class CMidiSystem;
class CMidiTrackEvent;
class COperationTransaction;
class CStaff;

// Orders instruments in the use maps by object id (then address), so that "the first instrument used" does
// not depend on where the instruments happen to lie in memory.
struct MidiInstrumentIdLess {
    bool operator()(const CMidiInstrument* a, const CMidiInstrument* b) const;
};
using MidiInstrumentUseMap = std::map<CMidiInstrument*, int32_t, MidiInstrumentIdLess>;

// One track of a MIDI part, the partner of a staff when the sequence follows a score. The track owns one
// measure per system of its part, in system order: the measure of system i is the i-th, and it sits in that
// system's slot for the track. It places events by absolute tick (splitting long notes into tie chains at bar
// lines), keeps its end-of-track event and counts the instruments its events use.
class CMidiTrack : public CMidiRangeSelectionObject {
public:
    // An empty track of the part (index -1 until the part lists it). The conductor flag marks the track that
    // a part creates when it is reset: index 0, holding the part's tempo, meter and key events.
    CMidiTrack(int32_t id, CMidiPart* part, bool conductor = false);
    // Destroys every measure.
    ~CMidiTrack() override;

    CMidiPart* GetPart() const { return m_part; }
    // Position within the part, -1 while not listed.
    int GetIndex() const { return m_index; }
    bool IsConductor() const { return m_conductor; }
    // Clear only on the part's automatic drum track.
    bool IsRegular() const { return m_regular; }
    void SetRegular(bool on) { m_regular = on; }
    bool IsDrumTrack() const;
    // The linked staff, or null.
    CStaff* GetStaff() const;
    // The part's first global track number plus the index (the index alone without a part).
    int GetGlobalNumber() const;

    int GetMeasureCount() const { return int(m_measures.size()); }
    // Measure i, null out of range.
    CMidiMeasure* GetMeasure(int i) const;
    CMidiMeasure* GetFirstMeasure() const { return GetMeasure(0); }
    CMidiMeasure* GetLastMeasure() const { return GetMeasure(GetMeasureCount() - 1); }
    // The measure's position in this track, -1 for another track's measure.
    int GetMeasureIndex(const CMidiMeasure* measure) const;
    // The measure with that object id, or null.
    CMidiMeasure* FindMeasureById(int32_t id) const;
    // This track's measure in the part's system at tick (with atEnd a system starting at tick is not taken).
    CMidiMeasure* GetMeasureAt(int32_t tick, bool atEnd) const;
    // The same after systems were appended undoably until one covers tick; null past the system cap.
    CMidiMeasure* GetMeasureAtEnsure(COperationTransaction* transaction, int32_t tick, bool atEnd);

    // Appends the measure and files it in the system's slot for this track. Without a system, the part's
    // system at the position the measure takes is used, and one is appended to the part when there is none
    // (a track its part does not list yet keeps its measures to itself; the part files them when it takes the
    // track in). False for null or a measure that another track holds, which is left there.
    bool AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system = nullptr);
    // Inserts the measure before measure index (appends at index = count) and files it in the system's slot;
    // the system defaults to the part's system at index. False for null, for a measure that another track
    // holds (left there) and for an index outside 0..count (the measure is dropped).
    bool InsertMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system = nullptr);
    // Takes the measure out of the track and its system's slot and hands it over with its events (dropping it
    // destroys them); null for a measure of another track. With shiftSlots each following system takes the
    // next system's measure of this track into its slot, so the measures after it move one system back, and
    // the last system's slot becomes empty. An end of track in it is destroyed; the measure leaves the change
    // set.
    std::unique_ptr<CMidiMeasure> RemoveMeasure(CMidiMeasure* measure, bool shiftSlots);
    // Destroys every measure.
    void ClearMeasures();

    // The part's automatic drum track regenerates its measures, from the measure in the system onwards, out
    // of the score's pattern list: each measure plays the pattern entry whose range holds its system index.
    // Nothing for another track, a part that follows no score, or a system without a measure of the track.
    void FillDrumTrack(CMidiSystem* system);

    // Applies the part's change set.
    void ApplyChanges(bool perform);
    void SortAllMeasures(int mode);
    bool HasMarked() const;
    void ComputeKeyRange();
    int32_t GetLowestKey() const { return m_lowestKey; }
    int32_t GetHighestKey() const { return m_highestKey; }

    // Event searches.
    CMidiTrackEvent* FindEventBefore(int32_t tick, uint32_t status, int32_t subtype) const;
    CMidiTrackEvent* FindEventAt(int32_t tick, uint32_t status, int32_t subtype) const;
    CMidiTrackEvent* FindPrevEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindPrevEventOfKind(const CMidiTrackEvent* event, uint32_t status,
                                         int32_t subtype) const;
    CMidiTrackEvent* FindNextEventOfKind(const CMidiTrackEvent* event, uint32_t status,
                                         int32_t subtype) const;
    // The latest program change at or before tick whose instrument has this channel and device.
    CMidiProgramChange* FindProgramChange(int32_t tick, int32_t channel, int32_t device) const;
    CMidiInstrument* GetInstrumentAt(int32_t tick, int32_t channel, int32_t device) const;
    // The later of the absolute time and notated time of the last event; 0 without events.
    int32_t GetLastEventTime() const;

    // Placement (no undo). False when no measure can be found or made at the tick (the part never grows
    // past its system cap); the event then stays where it was.
    bool MoveEvent(CMidiTrackEvent* event, int32_t tick, bool atEnd);
    bool PlaceEvent(CMidiTrackEvent* event, int32_t tick);
    // duration < 0 keeps the tied duration.
    bool MoveNote(CMidiNote* note, int32_t tick, int32_t duration);
    // Gives the note's tie chain the duration, splitting it into pieces at bar lines.
    bool SetNoteDuration(CMidiNote* note, int32_t duration);
    // Re-places the events at their absolute ticks after the resolution changed from the old value.
    void RedistributeEvents(int32_t oldTicksPerQuarter);
    // Each measure hands its events to the track of their channel.
    void SplitEventsToTracks(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack);

    // End of track: the last end-of-track event of the track (it normally lies in the last measure). The
    // track finds it in its measures rather than keeping a pointer, so an end of track that leaves the track
    // can never be named by it afterwards.
    CMidiMetaEOT* GetEndOfTrack() const;
    // Creates it when missing and moves it to tick.
    void SetEndOfTrack(int32_t tick);
    // Undoable: after the last event (with toSystemEnd at the end of its system); a score-linked part's at
    // the end of the last system.
    CMidiMetaEOT* UpdateEndOfTrack(COperationTransaction* transaction, bool toSystemEnd);
    // A score-linked (or part-less) track puts its end of track at the end of its last measure.
    void SyncEndOfTrack();

    // Instrument use.
    int32_t GetInstrumentUseCount(const CMidiInstrument* instrument) const;
    int32_t GetNoteInstrumentUseCount(const CMidiInstrument* instrument) const;
    const MidiInstrumentUseMap& GetInstrumentUses() const { return m_eventUses; }
    void AddInstrumentUse(CMidiInstrument* instrument);
    void RemoveInstrumentUse(CMidiInstrument* instrument);
    void AddNoteInstrumentUse(CMidiInstrument* instrument);
    void RemoveNoteInstrumentUse(CMidiInstrument* instrument);
    // A staff-linked track or the drum track keeps one program change (follows-instrument flag) per
    // instrument its events use, at time 0 of its first measure.
    void EnsureAutomaticProgramChange(CMidiInstrument* instrument);
    void RemoveAutomaticProgramChange(CMidiInstrument* instrument);
    CMidiProgramChange* FindAutomaticProgramChange(const CMidiInstrument* instrument) const;
    CMidiInstrument* GetDefaultInstrument() const;

    // Names.
    std::string GetName() const;
    // Stores the own name; a staff-linked track renames its staff too.
    void SetNameRaw(const std::string& name);
    void SyncNameFromEvent();
    // Undoable: the track-name meta text changes, or one is inserted at time 0 of the first measure.
    bool SetName(COperationTransaction* transaction, const std::string& name);
    std::string GetDisplayName(bool shortForm) const;

    // Recursive selection operations.
    void SelectAll(bool self);
    void DeselectAll(bool self);
    void MarkTimeRange(int32_t start, int32_t end, uint32_t mask);
    void MarkAll(bool self);
    void UnmarkAll(bool self);
    void SetFlaggedAll(bool value, bool self);
    void FlagMarkedAll(bool self);

    // Playback styles. The track's styles group, made on first use; its measures' recomputation runs the
    // styles' passes around the performance groups.
    CMidiStylesGroup& GetStylesGroup();
    // The group takes the style, every measure is marked changed and the part's changes are applied.
    void ApplyStyle(CMidiStyle* style);
    // The style of the kind undoes its splits in the track and leaves the group; then the same recomputation.
    void RemoveStyle(int32_t kind);
    // The recomputation alone.
    void RefreshStyles();

    // Undoable removal: every measure from the last, then the track (COpMidiTrackDel).
    bool RemoveMidiTrack(COperationTransaction* transaction);

private:
    // The part keeps the index and the owner in step with its track list.
    friend class CMidiPart;

    // True while the part lists the track: only then does it file measures in the part's systems.
    bool IsListed() const;
    bool FileMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    // Stores every measure's position from index from on.
    void RenumberMeasures(int from);
    // MoveEvent without the note case.
    bool PlaceEventAt(CMidiTrackEvent* event, int32_t tick, bool atEnd);
    // Whether automatic program changes apply to this track.
    bool KeepsAutomaticProgramChanges() const;
    void SendNoteInstrumentsHint() const;

    std::vector<std::unique_ptr<CMidiMeasure>> m_measures;
    CMidiPart* m_part;
    MidiInstrumentUseMap m_eventUses;
    MidiInstrumentUseMap m_noteUses;
    // Ids of automatic program changes removed with the last use of their instrument, by instrument id, so
    // that the change made again when the instrument comes back (an undo) keeps the id that recorded
    // operations name.
    std::map<int32_t, int32_t> m_retiredAutomaticIds;
    std::string m_name;
    int32_t m_lowestKey = -1;
    int32_t m_highestKey = -1;
    int m_index = -1;
    bool m_conductor;
    bool m_regular = true;
    std::unique_ptr<CMidiStylesGroup> m_styles;
};

// Undoable creation of a track at index with a name (group "Add midi track"), with a measure in every system.
CMidiTrack* AddMidiTrack(COperationTransaction* transaction, CMidiPart* part, int index,
                         const std::string& name);
