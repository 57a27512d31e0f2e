#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationNoteAddingGroup.h"

// A staccato or tenuto dot of a chord: the chord's notes sound shorter (staccato: the share of record byte 10
// of their length) or longer (tenuto: lengthened by the share of record byte 11); bit 7 of the byte switches
// the effect off. A note lengthened past the bar line is split by the track; the continuation pieces are the
// group's generated notes, made again at each recomputation. Notes tied on in the score are left alone, and
// in the track's last measure no note is carried past the measure's end.
class CMidiStaccatoTenuto : public CMidiArticulationNoteAddingGroup {
public:
    CMidiStaccatoTenuto(bool staccato, int32_t id = -1)
        : CMidiArticulationNoteAddingGroup(staccato ? KindStaccatoTenutoFirst : KindStaccatoTenutoFirst + 1,
                                           id),
          m_staccato(staccato) {}

    bool IsStaccato() const { return m_staccato; }
    void Apply(CMidiMeasure* measure) override;
    // The continuation pieces of the note go with it.
    bool RemoveNote(CMidiNote* note) override;

protected:
    // The continuation pieces stay with the notes they continue when the group moves; its next pass purges
    // those outside its measures.
    void OnChunkChanging() override {}

private:
    bool m_staccato;
};
