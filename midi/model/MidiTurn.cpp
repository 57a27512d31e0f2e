#include "midi/model/MidiTurn.h"

#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

CMidiTurn::CMidiTurn(int32_t id) : CMidiArticulationNoteAddingGroup(KindTurn, id) {}

void CMidiTurn::OnChunkChanging() {
    GetGenerated().RemoveAll();
}

void CMidiTurn::Apply(CMidiMeasure* measure) {
    auto* chord = dynamic_cast<CStemChunk*>(GetChunk());
    if (!chord) {
        GetGenerated().RemoveAll();
        return;
    }
    CMidiGeneratedRun run(GetGenerated(), measure);
    CMidiNote* note = midi_ornament::LastHeadNote(chord);
    if (note && note->GetMeasure() == measure && note->IsGroupEffective(this)) {
        const int32_t step = note->GetDuration() / 5;
        if (step > 0) {
            const int32_t start = note->GetTime();
            const CStemArticulations& record = chord->GetArticulations();
            const int32_t upper =
                midi_ornament::NeighbourKey(note, 1, record.Get(CStemArticulations::UpperOrnamentAccidental));
            const int32_t lower = midi_ornament::NeighbourKey(
                note, -1, record.Get(CStemArticulations::LowerOrnamentAccidental));
            const int32_t keys[4] = {lower, note->GetKey(), upper, note->GetKey()};
            CMidiNote* tied = midi_ornament::TakeTiedNote(note);
            midi_ornament::SetSoundingLength(note, step);
            CMidiNote* previous = note;
            for (int i = 0; i < 4; ++i) {
                CMidiNote* added = midi_ornament::Generate(GetGenerated(), run, *note, start + (i + 1) * step,
                                                           step, previous);
                if (!added)
                    break;
                if (keys[i] >= 0)
                    added->SetKey(keys[i]);
                previous = added;
            }
            midi_ornament::HandOver(previous, tied, true);
        }
    }
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    GetGenerated().Finish(run, measures);
}
