#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNoteGroup.h"

class CMidiTrackEvent;

// The playback group of a slur: its notes play legato. Each member note is lengthened by the slur's
// percentage (25 % by default; none when the slur's extension is switched off) but never past the latest end
// of the slur's notes, so the last note keeps its length. A note lengthened over a bar line is split by its
// track into a tie chain; the continuation pieces are the slur's generated notes, destroyed before the
// slur's next pass over the measure of the note they continue and when that note leaves the slur.
class CMidiSlur : public CMidiNoteGroup {
public:
    CMidiSlur() : CMidiNoteGroup(KindSlur, -1) {}
    // Destroys the generated pieces.
    ~CMidiSlur() override;

    // Lengthens the member notes of the measure that have no tie onwards. Nothing without a slur.
    void Apply(CMidiMeasure* measure) override;
    // The note's continuation pieces go with it.
    bool RemoveNote(CMidiNote* note) override;
    // A generated piece destroyed elsewhere leaves the list.
    void ReleaseEvent(CMidiTrackEvent* event) override;

    int GetGeneratedCount() const { return int(m_generated.size()); }
    CMidiNote* GetGenerated(int i) const;

private:
    // Destroys the generated pieces that follow the note in its tie chain; the measures they lay in are
    // queued.
    void RemoveContinuations(CMidiNote* note);
    // Destroys the generated pieces that no note continues any longer (the recomputation of their note's
    // measure cut the tie) and those whose chain starts in the measure.
    void RemoveStalePieces(const CMidiMeasure* measure);
    void DestroyPiece(CMidiNote* piece);
    // Takes the pieces after the note in its tie chain as generated ones; the measures they lie in are
    // queued so that they are recomputed with them.
    void AdoptContinuations(CMidiNote* note);

    std::vector<CMidiNote*> m_generated;
    // Set while the group destroys its own pieces, so that ReleaseEvent leaves the list alone.
    bool m_removing = false;
};
