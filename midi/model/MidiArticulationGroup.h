#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNoteGroup.h"

class CDurationChunk;

// A performance group that belongs to one chord: accents, staccato and tenuto, mordents, the single-chord
// tremolo and the turn. The chord owns it (CDurationChunk's articulation groups) and recreates it when its
// articulation record changes. Its members are the MIDI notes of the chord's note heads, in head order; it is
// registered with the chord's MIDI measure as long as it has a chord.
class CMidiArticulationGroup : public CMidiNoteGroup {
public:
    CMidiArticulationGroup(int32_t kind, int32_t id = -1) : CMidiNoteGroup(kind, id) {}

    CDurationChunk* GetChunk() const { return m_chunk; }
    // Moves the group to the chord (leaving the old chord's list and MIDI measure, joining the new one's),
    // then makes the MIDI notes of the chord's heads its members, first head to last.
    virtual void SetChunk(CDurationChunk* chunk);
    // The MIDI measure of the chord's score measure, or null.
    CMidiMeasure* GetChunkMeasure() const;

    // The chord's MIDI measure, when the group has members.
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    // Leaves stale measures and registers with the first member's measure.
    void Refresh() override;
    // Members are appended in head order; registration follows the chord, not the notes.
    bool AddNote(CMidiNote* note) override;
    // AddNote on each in turn.
    void AddNotes(std::span<CMidiNote* const> notes) override;
    // Leaves the measures only when neither a member nor the chord is left.
    bool RemoveNote(CMidiNote* note) override;
    // The time of the first head's MIDI note.
    int32_t GetStartTime() const override;

    // The MIDI notes of a chord's heads (note heads or fret numbers) in head order; heads without a MIDI
    // note are skipped. Empty for anything that is not a chord.
    static std::vector<CMidiNote*> ChordNotes(const CDurationChunk* chunk);
    // Whether the chunk is a chord of a staff or of a tablature.
    static bool IsChord(const CDurationChunk* chunk);

protected:
    // Called before the group leaves its chord for another one.
    virtual void OnChunkChanging() {}

private:
    CDurationChunk* m_chunk = nullptr;
};
