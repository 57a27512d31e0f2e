/*
 * Plays a turn by cutting the note into five equal parts: the written note keeps the first and
 * four generated notes, chained through previous, take the rest. A note of 480 ticks gives parts
 * of 96, with the added notes 96, 192, 288 and 384 ticks after its start.
 */
#include "midi/model/MidiTurn.h"

#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

CMidiTurn::CMidiTurn(int32_t id) : CMidiArticulationNoteAddingGroup(KindTurn, id) {}

void CMidiTurn::PlayOrnament(CMidiGeneratedRun& run, const CStemChunk& chord, CMidiNote& note) {
    // Whole ticks only: 482 also gives 96 and leaves 2 ticks silent, while a note under 5 ticks
    // gives 0 and stays as written.
    const int32_t step = note.GetDuration() / 5;
    if (step <= 0)
        return;
    const int32_t start = note.GetTime();
    const CStemArticulations& record = chord.GetArticulations();
    const int32_t upper =
        midi_ornament::NeighbourKey(&note, 1, record.Get(CStemArticulations::UpperOrnamentAccidental));
    const int32_t lower =
        midi_ornament::NeighbourKey(&note, -1, record.Get(CStemArticulations::LowerOrnamentAccidental));
    const int32_t keys[4] = {lower, note.GetKey(), upper, note.GetKey()};
    CMidiNote* tied = midi_ornament::TakeTiedNote(&note);
    midi_ornament::SetSoundingLength(&note, step);
    CMidiNote* previous = &note;
    for (int i = 0; i < 4; ++i) {
        CMidiNote* added =
            midi_ornament::Generate(m_generated, run, note, start + (i + 1) * step, step, previous);
        if (!added)
            break;
        // A negative key means no neighbour was found; the added note then keeps the key Generate
        // gave it.
        if (keys[i] >= 0)
            added->SetKey(keys[i]);
        previous = added;
    }
    // If generating stopped early, previous is the last note placed, or the written note itself,
    // so the tie always finds a holder.
    midi_ornament::HandOver(previous, tied, true);
}
