#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNormalEventAddingGroup.h"

class CTempoChunkData;

// The playback of an accelerando or ritardando line (its counterpart, a CTempoChunkData): the tempo in force
// where the line starts moves in ten steps from the line's begin percentage towards its end percentage, and
// comes back at the line's end. The steps are tempo events generated in the first track of the part, each
// MIDI system getting the steps that fall inside it. The line owns the group.
class CMidiAccelerando : public CMidiNormalEventAddingGroup {
public:
    CMidiAccelerando();

    // The counterpart as a tempo line, or null.
    CTempoChunkData* GetTempoData() const;

    // The measures of the member notes and, after each, the first-track measure of its system.
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    // Queues every measure GetMeasures lists: the steps live in the first-track measures.
    void InvalidateMeasures() override;
    // Generates the steps that fall inside the measure's system.
    void Apply(CMidiMeasure* measure) override;
};
