#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationNoteAddingGroup.h"

// The performance group of a mordent on a chord (kind 14 upper, 15 lower): the chord's last head plays an
// eighth of its length, then its neighbour one staff step above (or below) for as long, then itself again
// for the rest; a tie of the written note goes on from that last note. The neighbour takes the chord's upper
// (or lower) ornament accidental. Notes shorter than 8 ticks sound as written.
class CMidiMordent : public CMidiArticulationNoteAddingGroup {
public:
    CMidiMordent(bool lower, int32_t id = -1);

    bool IsLower() const { return m_lower != 0; }

protected:
    void PlayOrnament(CMidiGeneratedRun& run, const CStemChunk& chord, CMidiNote& note) override;

private:
    uint8_t m_lower;
};
