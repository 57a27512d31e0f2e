#pragma once

#include <cstdint>

#include "midi/model/MidiNormalNoteAddingGroup.h"

// The playback group of a slur: its notes play legato. Each member note is lengthened by the slur's
// percentage (25 % by default; none when the slur's extension is switched off) but never past the latest end
// of the slur's notes, so the last note keeps its length. A note lengthened over a bar line is split by its
// track into a tie chain; the continuation pieces are the slur's generated notes, destroyed before the
// slur's next pass over the measure of the note they continue and when that note leaves the slur.
class CMidiSlur : public CMidiNormalNoteAddingGroup {
public:
    CMidiSlur() : CMidiNormalNoteAddingGroup(KindSlur, -1) {}

    // Lengthens the member notes of the measure that have no tie onwards. Nothing without a slur.
    void Apply(CMidiMeasure* measure) override;
    // The note's continuation pieces go with it.
    bool RemoveNote(CMidiNote* note) override;

private:
    // Destroys the generated pieces that follow the note in its tie chain.
    void RemoveContinuations(CMidiNote* note);
    // Destroys the generated pieces that no note continues any longer (the recomputation of their note's
    // measure cut the tie) and those whose chain starts in the measure.
    void RemoveStalePieces(const CMidiMeasure* measure);
};
