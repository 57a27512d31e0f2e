#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiChangeSet.h"
#include "midi/model/MidiRangeSelectionObject.h"

class CMidiStyle;
class CMidiStylesGroup;

class CMidi;
class CMidiInstrument;
class CMidiProgramChange;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class COperationTransaction;
class CPart;
class CPlayOrder;

// One part of the MIDI sequence, the partner of a score part when the sequence follows a score. The part
// owns its systems (in time order, running across all its tracks) and its tracks (track 0 is the conductor
// track), an optional automatic drum track (one of the tracks) and the change set of measures waiting for
// recomputation. Every system keeps exactly one slot per track, at the track's index.
//
// It also answers the questions about time: which system holds a tick, the measure, beat and tick of a tick
// and back, and the text of a position as the user reads and types it ("measure:beat:tick", 1-based, or raw
// ticks while program setting 1282 is 1).
class CMidiPart : public CMidiRangeSelectionObject {
public:
    // The most systems a part may hold; placement past it fails instead of allocating without bound.
    static constexpr int kMaxSystems = 65536;

    // No systems, no tracks; the sequence sets the part index when it lists the part.
    CMidiPart(int32_t id, CMidi* sequence);
    // Destroys every track (with its measures) and every system.
    ~CMidiPart() override;

    // The owning sequence.
    CMidi* GetMidi() const { return m_midi; }
    // The linked score part, or null.
    CPart* GetScorePart() const;
    // Position in the sequence.
    int GetPartIndex() const { return m_partIndex; }
    // The global number of track 0 of this part: the track counts of all earlier parts added up.
    int GetFirstTrackNumber() const { return m_firstTrackNumber; }
    // The linked part's name, else the own name.
    std::string GetName() const;
    void SetName(const std::string& name) { m_name = name; }
    // "%u" / "%u: %s" in short form, else "Score Part %2u" / "Score Part %2u: %s" (part index + 1).
    std::string GetCaption(bool shortForm) const;
    // The sequence's StopIfPlaying.
    void StopIfPlaying();
    // The linked part lays itself out again; nothing without one.
    void RelayoutScore();
    bool CanRemoveTrack(const CMidiTrack* track) const;
    bool CanScale(double timeFactor, double valueFactor) const;
    CMidiChangeSet& GetChangeSet() { return m_changeSet; }

    // Playback styles. The part's styles group (made on first use); tracks inserted later take its styles.
    CMidiStylesGroup& GetStylesGroup();
    // The part's group takes the style, then every track except the conductor and the drum track applies
    // it. Nothing for null.
    void AddStyle(CMidiStyle* style);
    // The same with the removal of the first style of the kind.
    void RemoveStyle(int32_t kind);
    // Every track except the conductor and the drum track recomputes its measures with its styles.
    void RefreshStyles();
    // Applies the change set.
    void ApplyChanges(bool perform);

    // Tracks.
    // The number of tracks; with excludeFirst one less when there is a track 0.
    int GetTrackCount(bool excludeFirst = false) const;
    // Track i, null out of range.
    CMidiTrack* GetTrack(int i) const;
    // Track 0, or null without tracks.
    CMidiTrack* GetConductorTrack() const { return GetTrack(0); }
    // The track with that object id, or null.
    CMidiTrack* FindTrackById(int32_t id) const;
    // The track's index when this part lists it, else -1.
    int GetTrackIndex(const CMidiTrack* track) const;
    // Inserts the track at index (0..count): the tracks from index on and the global track numbers of this
    // and the later parts are renumbered, every system gets an empty slot at index, and the track's own
    // measures are filed in order in the systems' slots, systems being appended for measures beyond the last
    // one; the views get hint 6. False (and the track is dropped) for null, an index out of range or a track
    // another part lists.
    bool InsertTrack(int index, std::unique_ptr<CMidiTrack> track);
    bool AppendTrack(std::unique_ptr<CMidiTrack> track);
    // Takes the track out and hands it over with its measures (dropping it destroys them); every system loses
    // the track's slot (its measures are then in no system), the indices are renumbered and the track no
    // longer names this part. Hints 4 before and 5 after. Null for a track this part does not list.
    std::unique_ptr<CMidiTrack> RemoveTrack(CMidiTrack* track);
    // Destroys every track and every system, then creates a conductor track (id from the sequence) at index
    // 0.
    void ResetToSingleTrack();
    // The automatic drum track, created on first use ("Automatic drum track", not regular, a measure in
    // every system).
    CMidiTrack* GetDrumTrack();
    CMidiTrack* GetDrumTrackIfAny() const { return m_drumTrack; }

    // While the score link builds the part whole, each system is given its own meter: a change carries start
    // ticks only to the next system and signature fields not at all, and the build ends with one full pass
    // (Building(false) runs it), so the build stays linear in the number of systems.
    bool IsBuilding() const { return m_building; }
    void SetBuilding(bool on);
    // Spreads the events of track 0 over tracks by channel (one new track for all with perChannel clear).
    void SplitFirstTrackByChannel(bool perChannel);

    // Systems.
    int GetSystemCount() const { return int(m_systems.size()); }
    // System i, null out of range.
    CMidiSystem* GetSystem(int i) const;
    CMidiSystem* GetFirstSystem() const { return GetSystem(0); }
    CMidiSystem* GetLastSystem() const { return GetSystem(GetSystemCount() - 1); }
    // The system's index when this part lists it, else -1.
    int GetSystemIndex(const CMidiSystem* system) const;
    // The system with that object id, or null.
    CMidiSystem* FindSystemById(int32_t id) const;
    // Creates a system with the id before system index (appended for an index out of range), renumbers the
    // systems and recomputes start ticks. Every track then gets a new measure in it (ids from the sequence)
    // when forAllTracks is set; otherwise only the tracks without a staff of a part linked to a score part
    // do. Returns the system.
    CMidiSystem* InsertSystem(int32_t id, int index, bool forAllTracks);
    // InsertSystem with a new id at the end.
    CMidiSystem* AppendSystem(bool forAllTracks);
    // Takes the system out of the list, renumbers and re-times the following systems. Each track's measure
    // in it is removed and destroyed (with forAllTracks clear only the measures without a score partner in a
    // part linked to a score part). The system is handed over; null for a system this part does not list.
    std::unique_ptr<CMidiSystem> RemoveSystem(CMidiSystem* system, bool forAllTracks);
    // The system at tick after systems were appended until one covers it; null when that would take the
    // part past kMaxSystems (nothing is appended then).
    CMidiSystem* EnsureSystemAt(int32_t tick, bool atEnd);
    // The same with undo (InsertMidiSystem).
    CMidiSystem* ExtendToTick(COperationTransaction* transaction, int32_t tick, bool atEnd);
    // Makes room for length ticks of content from tick on (a pasted range), with undo: the part is extended
    // to tick, and every multi-measure rest the range reaches is split so that each bar of the range is a
    // system of its own. The bars of a rest before and after the range stay rests of their own, so the part
    // keeps its length. Returns the system that holds tick; null when the part cannot reach it.
    CMidiSystem* SplitMultiRests(COperationTransaction* transaction, int32_t tick, int32_t length);
    // Makes the bounds of a range of length ticks from start fall on system bounds, with undo: the part is
    // extended to the range's end and every multi-measure rest the range reaches is split (SplitMultiRests);
    // a bound inside a bar stays inside it. False when the part cannot reach the range.
    bool AlignSystems(COperationTransaction* transaction, int32_t start, int32_t length);
    // A new system at index (appended for an index out of range) with the source system's object id, time
    // signature, bar count and free flag, and a new measure for every track; no undo (the clipboard builds
    // its own sequence with it). Null when the part is full.
    CMidiSystem* InsertSystemCopy(const CMidiSystem* source, int index);

    void SortAllTracks(int mode);
    bool HasMarked() const;
    // The order playback follows, owned by the caller; null without a linked score part. The run of columns
    // that starts at the first column holding a selected measure (each played once), else the linked part's
    // columns through its repeats, endings and jumps.
    std::unique_ptr<CPlayOrder> CreatePlayOrder() const;
    // Start ticks again, then every track re-places its events from the old resolution.
    void RedistributeAllTracks(int32_t oldTicksPerQuarter);
    CMidiProgramChange* FindProgramChange(int32_t tick, int32_t channel, int32_t device) const;
    CMidiProgramChange* FindProgramChangeFor(const CMidiTrackEvent* event, int32_t channel,
                                             int32_t device) const;
    CMidiInstrument* GetInstrumentFor(const CMidiTrackEvent* event, int32_t channel, int32_t device) const;
    // Walks the part's events in sounding-time order and gives every channel event the instrument of the
    // program change last met for its device and channel (in its own track first, else in any track of the
    // part), through the event's undoable ChangeInstrument; one group "Change midi channel". Events with no
    // such program change keep their instrument. False when a change could not be recorded (the group is
    // rolled back when it is the outermost one).
    bool ReassignInstruments(COperationTransaction* transaction);

    // Time positions.
    // Sum of the measure counts before the system; -1 for another part's system.
    int32_t GetFirstMeasureNumber(const CMidiSystem* system) const;
    // The 0-based index of the system's first measure in this part (the measure counts of the systems before
    // it added up); -1 for another part's system (also for null).
    int32_t GetMeasureIndex(const CMidiSystem* system) const;
    // The last system whose start (+1 with atEnd) <= tick; the first for an earlier tick; null without.
    CMidiSystem* FindSystemAt(int32_t tick, bool atEnd) const;
    CMidiSystem* FindSystemNear(CMidiSystem* hint, int32_t tick, bool atEnd) const;
    // End tick of the last system; 0 without systems.
    int32_t GetEndTick() const;
    // 0 without systems, else the first measure number of the last system plus 1.
    int32_t GetMeasureCount() const;
    void TickToMeasureBeat(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const;
    int32_t MeasureBeatToTick(int32_t measure, int32_t beat, int32_t tick) const;
    std::string FormatTime(int32_t tick) const;
    std::string FormatMeasureBeatTick(int32_t measure, int32_t beat, int32_t tick) const;
    // A tick, or -1 for text that does not parse or does not fit 32 bits.
    int32_t ParseTickText(const std::string& text) const;
    // Measure, beat and tick (0-based); false (and negatives) for an invalid position.
    bool ParseTime(const std::string& text, int32_t& measure, int32_t& beat, int32_t& tick) const;

    // Recursive selection operations.
    void SelectAll(bool self);
    void DeselectAll(bool self);
    void MarkTimeRange(int32_t start, int32_t end, uint32_t mask);
    void MarkAll(bool self);
    void UnmarkAll(bool self);
    void SetFlaggedAll(bool value, bool self);
    void FlagMarkedAll(bool self);

private:
    // The sequence keeps the part index, the track numbering and the owner in step with its part list; a
    // track appends the system it needs for a new measure.
    friend class CMidi;
    friend class CMidiTrack;

    // InsertSystem that gives no new measure to skip (a track about to file a measure of its own there).
    CMidiSystem* InsertSystemExcept(const CMidiTrack* skip, int32_t id, int index, bool forAllTracks = false);
    void RenumberTracks(int from);
    void RenumberSystems(int from);
    int32_t NewObjectId() const;
    // Whether positions are shown as raw ticks (program setting 1282 = 1).
    bool UsesRawTicks() const;
    // How many systems of the given length must be appended so that one covers tick; -1 when that would
    // pass the system cap or the 32-bit tick range.
    int64_t SystemsNeededFor(int32_t tick, bool atEnd, int64_t length) const;

    CMidi* m_midi;
    std::string m_name;
    std::vector<std::unique_ptr<CMidiSystem>> m_systems;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    CMidiTrack* m_drumTrack = nullptr;
    bool m_building = false;
    int m_partIndex = 0;
    int m_firstTrackNumber = 0;
    CMidiChangeSet m_changeSet;
    std::unique_ptr<CMidiStylesGroup> m_styles;
};
