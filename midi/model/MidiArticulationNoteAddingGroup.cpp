/*
 * Runs the shared ornament pass: PlayOrnament generates through a run, and Finish then settles the
 * list against that run and the group's measures.
 */
#include "midi/model/MidiArticulationNoteAddingGroup.h"

#include <vector>

#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/StemChunk.h"

CMidiArticulationNoteAddingGroup::~CMidiArticulationNoteAddingGroup() {
    m_generated.RemoveAll();
}

void CMidiArticulationNoteAddingGroup::OnChunkChanging() {
    m_generated.RemoveAll();
}

void CMidiArticulationNoteAddingGroup::Apply(CMidiMeasure* measure) {
    const auto* chord = dynamic_cast<const CStemChunk*>(GetChunk());
    if (!chord) {
        m_generated.RemoveAll();
        return;
    }
    // Opened before the head is checked, so a pass that plays nothing still reaches Finish and
    // clears earlier notes.
    CMidiGeneratedRun run(m_generated, measure);
    CMidiNote* note = midi_ornament::LastHeadNote(chord);
    if (note && note->GetMeasure() == measure && note->IsGroupEffective(this))
        PlayOrnament(run, *chord, *note);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    m_generated.Finish(run, measures);
}
