#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"

class CMidi;
class CMidiSystem;
class CMidiTrack;
class CPart;

// One part of the MIDI sequence, the partner of a score part when the sequence follows a score. The part
// owns its systems (in time order, running across all its tracks) and its tracks (track 0 is the conductor
// track). Every system keeps exactly one slot per track, at the track's index.
class CMidiPart : public CMidiRangeSelectionObject {
public:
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
    // one. False (and the track is dropped) for null, an index out of range or a track another part lists.
    bool InsertTrack(int index, std::unique_ptr<CMidiTrack> track);
    bool AppendTrack(std::unique_ptr<CMidiTrack> track);
    // Takes the track out and hands it over with its measures (dropping it destroys them); every system loses
    // the track's slot (its measures are then in no system), the indices are renumbered and the track no
    // longer names this part. Null for a track this part does not list.
    std::unique_ptr<CMidiTrack> RemoveTrack(CMidiTrack* track);
    // Destroys every track and every system, then creates a conductor track (id from the sequence) at index
    // 0.
    void ResetToSingleTrack();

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
    // Creates a system with the id before system index (appended for an index out of range) and renumbers the
    // systems. Every track then gets a new measure in it (ids from the sequence) when forAllTracks is set;
    // otherwise only the tracks without a staff of a part linked to a score part do (the staff-linked ones
    // get theirs from the score link). Returns the system.
    CMidiSystem* InsertSystem(int32_t id, int index, bool forAllTracks);
    // InsertSystem with a new id at the end.
    CMidiSystem* AppendSystem(bool forAllTracks);
    // Takes the system out of the list and renumbers the following systems. Each track's measure in it is
    // removed and destroyed (with forAllTracks clear only the measures without a score partner in a part
    // linked to a score part). The system, no longer listed and no longer naming this part, is handed over;
    // null for a system this part does not list.
    std::unique_ptr<CMidiSystem> RemoveSystem(CMidiSystem* system, bool forAllTracks);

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

    CMidi* m_midi;
    std::vector<std::unique_ptr<CMidiSystem>> m_systems;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    int m_partIndex = 0;
    int m_firstTrackNumber = 0;
};
