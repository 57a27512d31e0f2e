#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiObject.h"

class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class CSystem;

// A run of measures across all tracks of a MIDI part: one measure slot per track of the part, at the track's
// index (a slot may be empty), and the partner of a score system when the sequence follows a score. The part
// owns its systems; the measures in the slots belong to their tracks. A measure and the slot that holds it
// always agree: a measure's system is the system whose slot points at it.
class CMidiSystem : public CMidiObject {
public:
    // One empty slot per track of the part; index -1 until the part lists the system.
    CMidiSystem(int32_t id, CMidiPart* part);
    // Measures still in the slots forget this system.
    ~CMidiSystem() override;

    CMidiPart* GetPart() const { return m_part; }
    // Position in the part's list, -1 while not listed.
    int GetIndex() const { return m_index; }
    // The linked score system, or null.
    CSystem* GetScoreSystem() const;
    // The neighbours in the part's list, or null.
    CMidiSystem* GetNext() const;
    CMidiSystem* GetPrevious() const;

    int GetSlotCount() const { return int(m_slots.size()); }
    // The measure in the slot of a track index, null for an empty slot or an index out of range.
    CMidiMeasure* GetMeasure(int trackIndex) const;
    // The measure in the slot of a track of this system's part, null for another part's track.
    CMidiMeasure* GetMeasureOf(const CMidiTrack* track) const;
    // The conductor track's measure (slot 0), or null.
    CMidiMeasure* GetFirstMeasure() const { return GetMeasure(0); }
    // Puts the measure into the slot (null empties it); a measure put here leaves any other slot that held
    // it, and a measure pushed out of the slot forgets this system. Nothing for an index out of range.
    void SetMeasure(int trackIndex, CMidiMeasure* measure);
    // An empty slot at the track index (clamped to the slot range).
    void InsertSlot(int trackIndex);
    // Removes the slot; its measure forgets this system. Nothing for an index out of range.
    void RemoveSlot(int trackIndex);
    // The measure in the slots with that object id (empty slots skipped), or null.
    CMidiMeasure* FindMeasureById(int32_t id) const;

private:
    friend class CMidiMeasure;
    friend class CMidiPart;
    friend class CMidiTrack;

    // The first slot that holds the measure, -1 when none.
    int GetSlotIndexOf(const CMidiMeasure* measure) const;
    // Empties every slot that holds the measure (a measure being destroyed or moved elsewhere).
    void ReleaseMeasure(CMidiMeasure* measure);

    CMidiPart* m_part;
    std::vector<CMidiMeasure*> m_slots;
    int m_index = -1;
};
