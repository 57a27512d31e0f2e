#pragma once

#include <cstdint>

#include "midi/model/MidiNoteGroup.h"

// The playback group of a dynamics line (a hairpin or a written crescendo/diminuendo): the velocities of its
// notes ramp from the line's begin velocity at its first note to its end velocity at its last, by each note's
// written start time. It is the one group that also writes the notated velocities, so the ramp shows as the
// notes' written dynamics too; accents applied after it start again from the score velocity.
class CMidiCrescendo : public CMidiNoteGroup {
public:
    CMidiCrescendo() : CMidiNoteGroup(KindCrescendo, -1) {}

    // Sets the velocity of every member note of the measure (this note only, not its tie chain). Nothing
    // without a dynamics line, without members, when both velocities are equal, and when either lies outside
    // 0..127 (a damaged file's value: the notes keep the velocities the score gives them).
    void Apply(CMidiMeasure* measure) override;
};
