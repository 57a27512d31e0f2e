// CMeasure: the pitch context of the measure's columns (see Measure.h for the other topics).
#include "score/structure/Measure.h"

#include <utility>
#include <vector>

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
#include "score/structure/System.h"

namespace {

constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagVisiting = MakeTag("vis~");

// The column of a chunk that takes part in the pass: a vertical event, or a visitor that stands next to its
// event's staff. Null for anything else.
CVeBaseChunk* PassColumn(CMeasureChunk* chunk) {
    const uint32_t tag = chunk->GetTag();
    if (tag == kTagVertical)
        return dynamic_cast<CVeBaseChunk*>(chunk);
    if (tag != kTagVisiting)
        return nullptr;
    auto* visitor = dynamic_cast<CVisitingVe*>(chunk);
    return visitor && visitor->IsInPlace() ? visitor : nullptr;
}

} // namespace

void CMeasure::MarkPitchContextStale() {
    m_pitchContextStale = true;
    // The score settles the systems that hold marked measures.
    if (m_system)
        m_system->NotePitchContextStale();
}

void CMeasure::SettlePitchContext() {
    if (m_pitchContextStale && !m_pitchPassRunning)
        UpdatePitchContext();
}

void CMeasure::UpdatePitchContext() {
    // Marks made while the pass runs (its columns reading their own context) stay for the next settle.
    m_pitchContextStale = false;
    const bool nested = std::exchange(m_pitchPassRunning, true);
    // The clef in force at every column: the start clef until a clef chunk of the list takes over. A
    // visiting event stands for an event of the staff below (when it visits the staff above that event) or
    // above, whose cross-staff heads take their pitches from this measure.
    CClefChunk* current = m_startClef;
    bool touchedBelow = false;
    bool touchedAbove = false;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() == kTagClef) {
            current = static_cast<CClefChunk*>(chunk.get());
            continue;
        }
        CVeBaseChunk* column = PassColumn(chunk.get());
        if (!column)
            continue;
        column->SetClef(current == m_startClef ? nullptr : current);
        if (auto* visitor = column->GetTag() == kTagVisiting ? static_cast<CVisitingVe*>(column) : nullptr) {
            if (visitor->GetSelector() == kStaffSelectorAbove)
                touchedBelow = true;
            else
                touchedAbove = true;
        }
    }

    // The accidentals in force, carried from column to column: the key first, then what each column writes.
    AccidentalTable state{};
    if (m_keySignature)
        m_keySignature->ApplyToAccidentalTable(state);
    // Refreshing a column's notes may make visiting events in the neighbouring measures (never in this one);
    // the walk goes by index all the same.
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (CVeBaseChunk* column = PassColumn(m_chunks[i].get()))
            column->BuildAccidentalTables(state);
    }
    m_pitchPassRunning = nested;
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

bool CMeasure::DropMisplacedVisitors() {
    std::vector<CVisitingVe*> misplaced;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        auto* visitor = chunk->GetTag() == kTagVisiting ? dynamic_cast<CVisitingVe*>(chunk.get()) : nullptr;
        if (visitor && (!visitor->IsInPlace() || !visitor->IsNeeded()))
            misplaced.push_back(visitor);
    }
    for (CVisitingVe* visitor : misplaced) {
        // The event's cross-staff heads take their context from a new visitor, made where it belongs.
        CVeBaseChunk* shown = visitor->GetShownEvent();
        if (CMeasure* shownMeasure = shown ? shown->GetMeasure() : nullptr)
            shownMeasure->MarkPitchContextStale();
        // Leaving the list destroys the visitor; the event forgets it. The list's change marks this measure.
        RemoveChunk(visitor, true, nullptr);
    }
    return !misplaced.empty();
}
