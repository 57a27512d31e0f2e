// CMeasure: the pitch context of the measure's columns (see Measure.h for the other topics).
#include "score/structure/Measure.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "score/model/AccidentalTable.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/VeBaseChunk.h"

namespace {

constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagVisiting = MakeTag("vis~");

} // namespace

void CMeasure::UpdatePitchContext() {
    // The clef in force at every column: the start clef until a clef chunk of the list takes over.
    CClefChunk* current = m_startClef;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const uint32_t tag = chunk->GetTag();
        if (tag == kTagClef) {
            current = static_cast<CClefChunk*>(chunk.get());
        } else if (tag == kTagVertical || tag == kTagVisiting) {
            if (auto* column = dynamic_cast<CVeBaseChunk*>(chunk.get()))
                column->SetClef(current == m_startClef ? nullptr : current);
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
    // The pitches the MIDI partner plays may have changed: it is re-derived at the next apply.
    if (auto* partner = dynamic_cast<CMidiMeasure*>(GetCounterpart()))
        partner->MarkChanged(false);
    QueueNotesTiedFromMeasure(this);
}
