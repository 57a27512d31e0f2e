#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationNoteAddingGroup.h"

// The performance group of tremolo strokes on a chord's stem: the chord's last head repeats every
// Q / 2^strokes ticks (Q the ticks per quarter), each repetition sounding two thirds of that step. A step
// under one tick, or one not shorter than the note, leaves the note as written.
class CMidiTremolo : public CMidiArticulationNoteAddingGroup {
public:
    explicit CMidiTremolo(int32_t id = -1);

    // The step between repetitions for a stroke count (the record byte as a signed value).
    static double StepLength(int32_t ticksPerQuarter, int32_t strokes);

protected:
    void PlayOrnament(CMidiGeneratedRun& run, const CStemChunk& chord, CMidiNote& note) override;
};
