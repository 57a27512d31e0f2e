/*
 * Plays a mordent by splitting the chord's written note into up to three sounding pieces, the two
 * added ones kept in the group's generated list.
 */
#include "midi/model/MidiMordent.h"

#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

CMidiMordent::CMidiMordent(bool lower, int32_t id)
    : CMidiArticulationNoteAddingGroup(lower ? KindMordentFirst + 1 : KindMordentFirst, id),
      m_lower(lower ? 1 : 0) {}

void CMidiMordent::PlayOrnament(CMidiGeneratedRun& run, const CStemChunk& chord, CMidiNote& note) {
    const int32_t duration = note.GetDuration();
    // For 480 ticks the step is 60: the head sounds from 0 to 60, the neighbour from 60 to 120,
    // and the head again for the remaining 360.
    const int32_t step = duration / 8;
    if (step <= 0)
        return;
    const int32_t start = note.GetTime();
    const uint8_t accidental =
        chord.GetArticulations().Get(IsLower() ? CStemArticulations::LowerOrnamentAccidental
                                               : CStemArticulations::UpperOrnamentAccidental);
    const int32_t neighbour = midi_ornament::NeighbourKey(&note, IsLower() ? -1 : 1, accidental);
    CMidiNote* tied = midi_ornament::TakeTiedNote(&note);
    midi_ornament::SetSoundingLength(&note, step);
    CMidiNote* auxiliary = midi_ornament::Generate(m_generated, run, note, start + step, step, &note);
    if (auxiliary && neighbour >= 0)
        auxiliary->SetKey(neighbour);
    CMidiNote* back = auxiliary ? midi_ornament::Generate(m_generated, run, note, start + 2 * step,
                                                          duration - 2 * step, auxiliary)
                                : nullptr;
    // The tie taken off above must end up somewhere: without a third piece it goes back to the
    // written note.
    midi_ornament::HandOver(back ? back : &note, tied, true);
}
