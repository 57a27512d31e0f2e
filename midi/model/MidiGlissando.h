#pragma once

#include <cstdint>

#include "midi/model/MidiNormalNoteAddingGroup.h"

class CGlissChunkData;

// The performance group of a glissando: the start note slides through every key between it and the end note,
// the steps spread evenly over the time between the two notes and their velocities moving from the start
// note's towards the end note's. The end note keeps its own time, length and velocity. Neighbouring keys, an
// end not after the start, or notes tied on or into the slide leave both notes as written.
class CMidiGlissando : public CMidiNormalNoteAddingGroup {
public:
    explicit CMidiGlissando(int32_t id = -1);

    // The glissando the group plays (its score counterpart), or null.
    CGlissChunkData* GetGlissando() const;
    // The MIDI notes of the start and end heads, or null.
    CMidiNote* GetStartNote() const;
    CMidiNote* GetEndNote() const;

    void Apply(CMidiMeasure* measure) override;
    // A note leaving takes every generated note with it.
    bool RemoveNote(CMidiNote* note) override;
    // Queues every measure of the slide.
    void ApplyToMeasure(CMidiMeasure* measure) override;
    // The start note's time.
    int32_t GetStartTime() const override;
};
