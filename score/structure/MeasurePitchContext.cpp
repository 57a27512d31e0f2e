// CMeasure: the pitch context of the measure's columns (see Measure.h for the other topics).
#include "score/structure/Measure.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/AccidentalTable.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/VeBaseChunk.h"
#include "score/model/VisitingVe.h"

namespace {

constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagVisiting = MakeTag("vis~");

} // namespace

void CMeasure::UpdatePitchContext() {
    // The clef in force at every column: the start clef until a clef chunk of the list takes over. A
    // visiting event stands for an event of the staff below (when it visits the staff above that event) or
    // above, whose cross-staff heads take their pitches from this measure.
    CClefChunk* current = m_startClef;
    bool touchedBelow = false;
    bool touchedAbove = false;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const uint32_t tag = chunk->GetTag();
        if (tag == kTagClef) {
            current = static_cast<CClefChunk*>(chunk.get());
        } else if (tag == kTagVertical || tag == kTagVisiting) {
            if (auto* column = dynamic_cast<CVeBaseChunk*>(chunk.get()))
                column->SetClef(current == m_startClef ? nullptr : current);
            if (auto* visitor = tag == kTagVisiting ? dynamic_cast<CVisitingVe*>(chunk.get()) : nullptr) {
                if (visitor->GetSelector() == kStaffSelectorAbove)
                    touchedBelow = true;
                else
                    touchedAbove = true;
            }
        }
    }

    // The accidentals in force, carried from column to column: the key first, then what each column writes.
    AccidentalTable state{};
    if (m_keySignature)
        m_keySignature->ApplyToAccidentalTable(state);
    // Refreshing a column's notes may make visiting events in the neighbouring measures (never in this one);
    // the walk goes by index all the same.
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const uint32_t tag = m_chunks[i]->GetTag();
        if (tag != kTagVertical && tag != kTagVisiting)
            continue;
        if (auto* column = dynamic_cast<CVeBaseChunk*>(m_chunks[i].get()))
            column->BuildAccidentalTables(state);
    }
    // The pitches the MIDI partner plays may have changed: it is re-derived at the next apply. So may those
    // of the visited events' heads, which the neighbouring tracks' measures play, and those of the notes
    // tied from this measure's heads.
    if (auto* partner = dynamic_cast<CMidiMeasure*>(GetCounterpart())) {
        partner->MarkChanged(false);
        CMidiTrack* track = partner->GetTrack();
        CMidiSystem* system = partner->GetSystem();
        for (int step : {touchedBelow ? 1 : 0, touchedAbove ? -1 : 0}) {
            CMidiMeasure* neighbour =
                step != 0 && track && system ? system->GetMeasure(track->GetIndex() + step) : nullptr;
            if (neighbour && neighbour->GetCounterpart())
                neighbour->MarkChanged(false);
        }
    }
    QueueNotesTiedFromMeasure(this);
}
