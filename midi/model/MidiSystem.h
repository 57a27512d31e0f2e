#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiObject.h"

class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiPart;
class CMidiTempo;
class CMidiTimeSignature;
class CMidiTrack;
class COperationTransaction;
class CSystem;

// A run of one or more equal measures across all tracks of a MIDI part: one measure slot per track of the
// part, at the track's index (a slot may be empty), the start tick and the time signature, and the partner
// of a score system when the sequence follows a score. The part owns its systems; the measures in the slots
// belong to their tracks. A measure and the slot that holds it always agree.
//
// Lengths are in ticks at the sequence's resolution P (ticks per quarter). Products and sums are computed in
// 64 bits and clamped to 32 bits; a denominator of 0 gives lengths of 0.
class CMidiSystem : public CMidiObject {
public:
    // Units of a quarter note in the score's duration scale.
    static constexpr int64_t kUnitsPerQuarter = 43008;

    // One empty slot per track of the part; 4/4 (clocks 120, 32nds 8), start 0, one measure, free, index -1.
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
    // The measure of the previous (before) or next track slot of the measure's, null at the ends.
    CMidiMeasure* GetNeighbourMeasure(const CMidiMeasure* measure, bool before) const;

    // Time signature and size.
    int32_t GetNumerator() const { return m_numerator; }
    int32_t GetDenominator() const { return m_denominator; }
    int32_t GetClocksPerClick() const { return m_clocks; }
    int32_t GetThirtySecondsPerQuarter() const { return m_thirtySeconds; }
    int32_t GetMeasureCount() const { return m_measureCount; }
    bool IsFree() const { return m_free; }
    int32_t GetStartTick() const { return m_startTick; }

    // The sequence's ticks per quarter (120 without sequence).
    int32_t GetResolution() const;
    // From the score measure's duration when the free flag is clear and a score system is linked, else from
    // the time signature.
    int32_t GetMeasureLength() const;
    // Measure length times measure count.
    int32_t GetLength() const;
    // The next system's start, else start + length.
    int32_t GetEndTick() const;
    // P × numerator × 4 / denominator whatever the link.
    int32_t GetSignatureMeasureLength() const;
    // q × numerator × 4 / denominator × measure count for a ticks-per-quarter value q.
    int32_t GetSignatureLength(int32_t ticksPerQuarter) const;
    // P × 4 / denominator; 0 without part, sequence or denominator.
    int32_t GetBeatLength() const;
    // Score duration units to ticks and back.
    int32_t DurationToTicks(int32_t duration) const;
    int32_t TicksToDuration(int32_t ticks) const;
    // Beats and the remainder of a tick count (0 beats without a beat length).
    int32_t SplitBeats(int32_t ticks, int32_t& remainder) const;
    // A length starting at this system as whole systems, beats and ticks, and back.
    void SplitLength(int32_t ticks, int32_t& systems, int32_t& beats, int32_t& rest) const;
    int32_t JoinLength(int32_t systems, int32_t beats, int32_t ticks) const;
    // The same four values as another system.
    bool HasSameSignature(const CMidiSystem* other) const;

    // Writes the four values into this system and the following ones up to the first that has a meter of its
    // own (HasOwnSignature), recomputes the start ticks and settles the time-signature events of this system
    // and, when it has a score column, of that next one (SettleSignatureEvent).
    void SetSignatureFields(int32_t numerator, int32_t denominator, int32_t clocks, int32_t thirtySeconds);
    // True when the system keeps a meter of its own rather than the previous system's: it holds a
    // time-signature event, or its score column owns a time signature.
    bool HasOwnSignature() const;
    // The system holds a time-signature event exactly when its meter differs from the previous system's (the
    // first system always holds one): a redundant event goes, a missing one is made.
    void SettleSignatureEvent();
    CMidiTimeSignature* GetTimeSignatureEvent() const;
    // Undoable (COpMidiTimeSignatureChg); returns the time-signature event afterwards.
    CMidiTimeSignature* ChangeTimeSignature(COperationTransaction* transaction, int32_t numerator,
                                            int32_t denominator, int32_t clocks, int32_t thirtySeconds);
    CMidiTimeSignature* ChangeTimeSignature(COperationTransaction* transaction, int32_t numerator,
                                            int32_t denominator);
    // The key-signature event in effect at the system's end in a track, else the one in its own measure.
    CMidiMetaKeySignature* GetKeySignature(int trackIndex) const;
    CMidiMetaKeySignature* GetFirstKeySignature() const;
    // The track's key from this system on: an own event where the key in force before differs, none where
    // it says the same. When the key in force here changes, the next system's own event follows it as a
    // fresh build makes it (SettleNextKeySignature); so does RemoveKeySignature.
    void SetKeySignature(int trackIndex, int32_t key, int32_t mode);
    void RemoveKeySignature(int trackIndex);
    // The undoable key change on the measure of every slot.
    void ChangeKeySignature(COperationTransaction* transaction, int32_t key, int32_t mode);
    // The tempo in effect at the system's start is kept, changed or inserted undoably; returns it.
    CMidiTempo* SetTempo(COperationTransaction* transaction, int32_t microseconds);

    // Stores max(n, 1) and recomputes the start ticks.
    void SetMeasureCount(int32_t count);
    // Stores the flag, recomputes the start ticks and re-queues all measures.
    void SetFree(bool free);
    // Every measure in the slots is queued, then the part's change set is applied.
    void RecomputeAllMeasures();
    // Start ticks from this system onwards.
    void RecomputeStartTicks();
    // Whether any measure holds events; with outputs the lowest (from slot 1) and highest slot that does.
    bool GetUsedRange(int* first, int* last) const;
    // Every event of this system's first measure moves to the other system's first measure.
    void MoveFirstMeasureEvents(CMidiSystem* other);
    // The linked score system holds a multi-measure rest.
    bool HasMultiRest() const;
    // Forwarded to the linked score system (nothing without link).
    void SetMultiRest(COperationTransaction* transaction, int32_t rest);
    void ClearMultiRest(COperationTransaction* transaction);

private:
    // SetKeySignature without the next system; true when it changed an event.
    bool WriteKeySignature(int trackIndex, int32_t key, int32_t mode);
    // The next system's measure of the track takes its own key event again: the one that repeats the key in
    // force here goes, and its score measure's key is applied (which goes on to the system after it where
    // that changes anything).
    void SettleNextKeySignature(int trackIndex);
    friend class CMidiMeasure;
    friend class CMidiPart;
    friend class CMidiTrack;

    // The first slot that holds the measure, -1 when none.
    int GetSlotIndexOf(const CMidiMeasure* measure) const;
    // Empties every slot that holds the measure (a measure being destroyed or moved elsewhere).
    void ReleaseMeasure(CMidiMeasure* measure);
    // Writes the four signature values without any further step.
    void StoreSignature(int32_t numerator, int32_t denominator, int32_t clocks, int32_t thirtySeconds);

    CMidiPart* m_part;
    std::vector<CMidiMeasure*> m_slots;
    int32_t m_startTick = 0;
    int32_t m_numerator = 4;
    int32_t m_denominator = 4;
    int32_t m_clocks = 120;
    int32_t m_thirtySeconds = 8;
    int32_t m_measureCount = 1;
    bool m_free = true;
    int m_index = -1;
};

// Undoable insertion of a system at index (group "Add midi system"): it takes the previous system's time
// signature and every track gets a measure in it. Returns the system.
CMidiSystem* InsertMidiSystem(COperationTransaction* transaction, CMidiPart* part, int index);
