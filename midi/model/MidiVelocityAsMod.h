#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNoteGroup.h"

class CDurationChunk;
class CMidiControlEvent;

// Velocity as modulation (program setting 1825): every chord also sends a modulation-wheel controller
// (controller 1) at its onset whose 14-bit value follows the mean velocity of its notes, for instruments that
// shape their sound by the wheel. The group belongs to one chord (the chord owns it) and generates that one
// controller event in the chord's track. It runs before every other group, so the mean is taken over the
// velocities the score gives.
class CMidiVelocityAsMod : public CMidiNoteGroup {
public:
    explicit CMidiVelocityAsMod(int32_t id = -1) : CMidiNoteGroup(KindVelocityAsMod, id) {}
    // Destroys the controller event.
    ~CMidiVelocityAsMod() override;

    CDurationChunk* GetChunk() const { return m_chunk; }
    // Moves the group to the chord: the controller goes, the group leaves the old chord's measures and joins
    // the new chord's MIDI measure and the first-track measure of its system, and takes the MIDI notes of the
    // chord's heads as its members.
    void SetChunk(CDurationChunk* chunk);
    CMidiControlEvent* GetEvent() const { return m_event; }

    // Members from the chord's heads again, then the base registration (the chord's measures kept).
    void Refresh() override;
    void ReleaseEvent(CMidiTrackEvent* event) override;
    void Apply(CMidiMeasure* measure) override;

private:
    // The chord's MIDI measure and the first-track measure of its system (either may be missing).
    std::vector<CMidiMeasure*> ChunkMeasures() const;
    void RebuildMembers();
    void DestroyEvent();

    CDurationChunk* m_chunk = nullptr;
    CMidiControlEvent* m_event = nullptr;
    bool m_removing = false;
};
