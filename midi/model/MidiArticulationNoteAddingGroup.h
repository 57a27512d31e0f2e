#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationGroup.h"
#include "midi/model/MidiGeneratedList.h"
#include "midi/model/MidiNoteAddingGroup.h"

class CStemChunk;

// A chord articulation that generates notes (staccato and tenuto through their continuation pieces, the
// mordents, the single-chord tremolo, the turn). It owns its generated notes: they die with the group, and
// one destroyed elsewhere leaves the list.
//
// The pass given here is the one the ornaments on a chord's last head share (mordents, turn, tremolo): they
// only say in PlayOrnament which notes the head plays. Staccato and tenuto give their own pass.
class CMidiArticulationNoteAddingGroup : public CMidiArticulationGroup, public CMidiNoteAddingGroup {
public:
    CMidiArticulationNoteAddingGroup(int32_t kind, int32_t id = -1)
        : CMidiArticulationGroup(kind, id), m_generated(this) {}
    // Destroys every generated entry.
    ~CMidiArticulationNoteAddingGroup() override;

    CMidiGeneratedList& GetGenerated() override { return m_generated; }
    const CMidiGeneratedList& GetGenerated() const { return m_generated; }
    // Forgets a generated entry that dies, unless the group is destroying it itself.
    void ReleaseEvent(CMidiTrackEvent* event) override { m_generated.Release(event); }

    // The ornament pass: without a chord every generated note goes. Otherwise, when the MIDI note of the
    // chord's last head lies in the measure and the group governs it, PlayOrnament generates the ornament's
    // notes from it, reusing those of the earlier pass; what the pass did not reuse then goes, and so do
    // entries outside the group's measures.
    void Apply(CMidiMeasure* measure) override;

protected:
    // The ornament's notes for the MIDI note of the chord's last head, generated through run.
    virtual void PlayOrnament(CMidiGeneratedRun& /*run*/, const CStemChunk& /*chord*/, CMidiNote& /*note*/) {}
    // An ornament's notes belong to the old chord's head: they go before the group moves.
    void OnChunkChanging() override;

    CMidiGeneratedList m_generated;
};
