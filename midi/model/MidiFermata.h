#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNoteGroup.h"

class CDurationChunk;
class CMidiTempo;

// The playback of a fermata: while the chord (or tablature chord, or rest) that carries it sounds, the tempo
// drops to the chord's fermata percentage of the tempo in force, and returns afterwards. The group places two
// tempo events in the first track of the chord's MIDI system, one at the chord's onset and one at its end.
// The chord owns the group; its members are the MIDI notes of the chord's note heads (none for a rest).
//
// Tempo in force here leaves out every tempo event a fermata made, so that fermatas never start from one
// another's held tempo. A fermata that ends inside a longer fermata that is slower than the tempo at its end
// restores to the longer one's tempo instead.
class CMidiFermata : public CMidiNoteGroup {
public:
    CMidiFermata();
    // Destroys the two tempo events; the chord is not touched (it may be dying itself).
    ~CMidiFermata() override;

    CDurationChunk* GetChunk() const { return m_chord; }
    // Joins the chord: a different chord first costs the tempo events; then the group re-registers with the
    // chord's measures and its members become the MIDI notes of the chord's heads.
    void SetChunk(CDurationChunk* chord);
    // The tempo events the group made itself (null when none).
    CMidiTempo* GetStartTempo() const { return m_startTempo; }
    CMidiTempo* GetEndTempo() const { return m_endTempo; }

    // The held chord's absolute start and end ticks, and the held tempo in quarters per minute; false when
    // the fermata does not play (no fermata or percentage, no MIDI measure, no length, no usable tempo).
    bool GetHeldSpan(int32_t& start, int32_t& end, int32_t& bpm) const;

    // The chord's MIDI measure and the first-track measure of its system.
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    // Members from the chord's heads, then registration with exactly GetMeasures.
    void Refresh() override;
    void ReleaseEvent(CMidiTrackEvent* event) override;
    // Places (or destroys) the two tempo events; the measure given only tells when.
    void Apply(CMidiMeasure* measure) override;
    // Queues every measure the group is registered with, which the last Refresh made the chord's measure
    // and the first-track measure: the other fermatas there depend on this one.
    void InvalidateMeasures() override;
    void ApplyToMeasure(CMidiMeasure* /*measure*/) override { InvalidateMeasures(); }
    // System start plus the chord's onset.
    int32_t GetStartTime() const override;

private:
    // The chord's MIDI measure, or null.
    CMidiMeasure* ChordMeasure() const;
    // Puts one of the two events at an absolute tick of the first-track measure; returns the event that now
    // carries the fermata's value there (possibly another group's event taken over), null when none.
    CMidiTempo* PlaceTempo(CMidiTempo*& own, CMidiMeasure* target, int32_t tick);
    void DestroyTempo(CMidiTempo*& tempo);
    void DestroyTempos();

    CDurationChunk* m_chord = nullptr;
    CMidiTempo* m_startTempo = nullptr;
    CMidiTempo* m_endTempo = nullptr;
};
