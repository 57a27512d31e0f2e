#include "midi/model/MidiMordent.h"

#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

CMidiMordent::CMidiMordent(bool lower, int32_t id)
    : CMidiArticulationNoteAddingGroup(lower ? KindMordentFirst + 1 : KindMordentFirst, id),
      m_lower(lower ? 1 : 0) {}

void CMidiMordent::OnChunkChanging() {
    GetGenerated().RemoveAll();
}

void CMidiMordent::Apply(CMidiMeasure* measure) {
    auto* chord = dynamic_cast<CStemChunk*>(GetChunk());
    if (!chord) {
        GetGenerated().RemoveAll();
        return;
    }
    CMidiGeneratedRun run(GetGenerated(), measure);
    CMidiNote* note = midi_ornament::LastHeadNote(chord);
    if (note && note->GetMeasure() == measure && note->IsGroupEffective(this)) {
        const int32_t duration = note->GetDuration();
        const int32_t step = duration / 8;
        if (step > 0) {
            const int32_t start = note->GetTime();
            const uint8_t accidental =
                chord->GetArticulations().Get(IsLower() ? CStemArticulations::LowerOrnamentAccidental
                                                        : CStemArticulations::UpperOrnamentAccidental);
            const int32_t neighbour = midi_ornament::NeighbourKey(note, IsLower() ? -1 : 1, accidental);
            CMidiNote* tied = midi_ornament::TakeTiedNote(note);
            midi_ornament::SetSoundingLength(note, step);
            CMidiNote* auxiliary =
                midi_ornament::Generate(GetGenerated(), run, *note, start + step, step, note);
            if (auxiliary && neighbour >= 0)
                auxiliary->SetKey(neighbour);
            CMidiNote* back = auxiliary
                                  ? midi_ornament::Generate(GetGenerated(), run, *note, start + 2 * step,
                                                            duration - 2 * step, auxiliary)
                                  : nullptr;
            midi_ornament::HandOver(back ? back : note, tied, true);
        }
    }
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    GetGenerated().Finish(run, measures);
}
