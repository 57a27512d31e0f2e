#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNoteGroup.h"

class CArpeggioChunk;

// The playback group of an arpeggio: the notes of a chord, which must start together, start one after another
// from the lowest key up (from the highest down for a downward arpeggio) and all keep their ends. The keys
// are spread over roll length / 128 of the chord's shortest sounding length. Arpeggios connected over several
// staves play as one: the chain's first arpeggio whose group is linked rolls the notes of the whole chain,
// and the others do nothing.
class CMidiArpeggio : public CMidiNoteGroup {
public:
    CMidiArpeggio() : CMidiNoteGroup(KindArpeggio, -1) {}

    // Staggers the starts of the chain's notes that lie in the measure.
    void Apply(CMidiMeasure* measure) override;
    // The measures of the notes of the whole chain.
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void InvalidateMeasures() override;
    // The whole chain is recomputed with the measure.
    void ApplyToMeasure(CMidiMeasure* measure) override;

    // The groups of the arpeggio's chain, from the first to the last; an arpeggio's own group alone when it
    // has no score arpeggio.
    std::vector<CMidiArpeggio*> GetChainGroups() const;
    // Whether this group rolls the chain: no arpeggio above it in the chain has a group.
    bool PlaysChain() const;
};
