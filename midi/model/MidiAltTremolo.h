#pragma once

#include <cstdint>

#include "midi/model/MidiNormalNoteAddingGroup.h"

class CLongTremoloChunkData;

// The performance group of a two-chord tremolo: over the time of both written notes the first and the second
// note alternate every Q / 2^strokes ticks, each sounding two thirds of that step; the second written note
// itself becomes the last of them. The members are the top notes of the two chords. Notes that do not follow
// each other without a gap, or that are tied on, sound as written.
class CMidiAltTremolo : public CMidiNormalNoteAddingGroup {
public:
    explicit CMidiAltTremolo(int32_t id = -1);

    // The tremolo the group plays (its score counterpart), or null.
    CLongTremoloChunkData* GetTremolo() const;

    void Apply(CMidiMeasure* measure) override;
    // A note leaving takes every generated note with it.
    bool RemoveNote(CMidiNote* note) override;
    // Queues every measure of the pair.
    void ApplyToMeasure(CMidiMeasure* measure) override;

private:
    // The pass over the first note's measure.
    void Alternate(CMidiNote* first, CMidiNote* second, CMidiMeasure* measure);
    // Moves the second note to where the alternation ends and hands its tie on.
    void PlaceSecond(CMidiNote* second, int32_t tick, int32_t length, CMidiNote* previous);

    // Where the last pass put the second note, and its values before that pass. The pass over the second
    // note's own measure, when the notes lie in two measures, finds it there again as the score gave it and
    // puts it back.
    struct SSecondPlacement {
        int32_t noteId = -1;
        int32_t originalTime = 0;
        int32_t originalLength = 0;
        int32_t time = 0;
        int32_t length = 0;
    };
    SSecondPlacement m_second;
};
