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
    // ---- Time signature and length
    // The system's own time signature and measure count: 4/4, one measure, by default.
    int32_t GetNumerator() const { return m_numerator; }
    int32_t GetDenominator() const { return m_denominator; }
    int32_t GetMeasureCount() const { return m_measureCount; }
    // A free system measures its own time signature; a system that is not free and is linked to a score
    // system takes its measure length from the score system's time signature. Free by default.
    bool IsFree() const { return m_free; }
    // Stores the flag. The start ticks and the measures' re-queuing that follow a change belong to the
    // sequence building and are not done here yet.
    void SetFree(bool free);
    // Ticks of one measure: from the linked score system's measure duration when the system is not free,
    // else ticks per quarter × numerator × 4 / denominator (0 for a denominator of 0 or without a sequence).
    int32_t GetMeasureLength() const;
    // GetMeasureLength × measure count.
    int32_t GetLength() const;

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
    int32_t m_numerator = 4;
    int32_t m_denominator = 4;
    int32_t m_measureCount = 1;
    bool m_free = true;
};
