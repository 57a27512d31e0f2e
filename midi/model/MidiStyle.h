#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiArticulationGroup.h"
#include "midi/model/MidiNormalEventAddingGroup.h"

class CDurationChunk;
class CMidiTrack;

// A playback style: a performance rule that acts on every note of a track without a marking in the score
// (swing, the randomiser). Styles run a pass of their own before the measure's groups (PreApply) and one
// after them (PostApply). One style object is shared by the styles groups of the sequence, its parts and
// their tracks; its reference count is the number of those groups listing it, and the last group to let it go
// destroys it.
//
// A style may split a note at a bar line when it lengthens or moves it; the continuation pieces are the
// style's generated notes. They are collapsed again before the style's next pass over their measure and when
// the style leaves a track.
class CMidiStyle : public CMidiNormalEventAddingGroup {
public:
    CMidiStyle(int32_t kind, int32_t id) : CMidiNormalEventAddingGroup(kind, id) {}

    int32_t GetReferenceCount() const { return m_references; }
    void AddReference() { ++m_references; }
    // Lowers the count; true when it reached 0 (the caller then destroys the style).
    bool ReleaseReference() { return --m_references <= 0; }

    // The style's passes over a measure; the base does nothing.
    virtual void PreApply(CMidiMeasure* /*measure*/) {}
    virtual void PostApply(CMidiMeasure* /*measure*/) {}
    // Styles act only through their passes.
    void Apply(CMidiMeasure* /*measure*/) override {}
    // Queues the measure; a style that reaches over bar lines also queues the neighbours it changes.
    void ApplyToMeasure(CMidiMeasure* measure) override;

    // Takes the continuation pieces of the note's tie chain (all pieces after it that the score did not make)
    // as generated notes of the style.
    void AdoptContinuations(CMidiNote* note) { m_generated.AdoptContinuations(note); }
    // Undoes the style's splits that end in the measure: each chain with a generated piece there is cut back
    // to its pieces before the first generated one; generated pieces left without a chain are destroyed.
    // Pieces of the next measure whose chain began here go too. True when the next measure lost a piece.
    bool CollapseGeneratedIn(CMidiMeasure* measure);
    // CollapseGeneratedIn over every measure of the track.
    void CollapseGeneratedInTrack(CMidiTrack* track);
    // Sorts the generated list in event order.
    void SortGenerated() { m_generated.Sort(); }

protected:
    // The MIDI notes of a chord's heads (note heads or fret numbers), in head order; heads without a MIDI
    // note are skipped. Empty for anything that is not a chord.
    static std::vector<CMidiNote*> ChordNotes(const CDurationChunk* chunk) {
        return CMidiArticulationGroup::ChordNotes(chunk);
    }
    // Whether the chunk is a chord (of a staff or a tablature).
    static bool IsChord(const CDurationChunk* chunk) { return CMidiArticulationGroup::IsChord(chunk); }

private:
    int32_t m_references = 0;
};
