#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationNoteAddingGroup.h"

// The performance group of a turn on a chord: the chord's last head plays a fifth of its length, then four
// notes of the same length: the lower neighbour, itself, the upper neighbour, itself (the neighbours one
// staff step away with the chord's lower and upper ornament accidentals). What the fifths leave of the
// written length stays silent; a tie of the written note goes on from the fourth note.
class CMidiTurn : public CMidiArticulationNoteAddingGroup {
public:
    explicit CMidiTurn(int32_t id = -1);

protected:
    void PlayOrnament(CMidiGeneratedRun& run, const CStemChunk& chord, CMidiNote& note) override;
};
