// The dynamics in force in a measure and the passes over its positioned symbols.
#include <memory>
#include <utility>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/structure/Measure.h"

namespace {
// Keeps track of which dynamics mark is in force at the start and at the end of a measure, and
// hands the right mark to each vertical event in between. Relinking sets the start mark, scans the
// chunk list for the end mark, then propagates through the events and flags the MIDI partner. The
// other passes filter the same list by chunk type, to change volumes or tempi of one kind with
// undo, or to refresh pedal visitors.
constexpr uint32_t kTagVerticalEvent = MakeTag("vert");
} // namespace

void CMeasure::SetStartDynamics(CDynaSymbolChunk* mark) {
    if (m_startDynamics == mark)
        return;
    // The field is emptied before the old mark is told, so code reached from RemoveMeasureRef
    // already sees this measure without it.
    if (CDynaSymbolChunk* old = std::exchange(m_startDynamics, nullptr))
        old->RemoveMeasureRef(this, CDynaSymbolChunk::RefStart);
    m_startDynamics = mark;
    if (mark)
        mark->AddMeasureRef(this, CDynaSymbolChunk::RefStart);
}

void CMeasure::SetEndDynamics(CDynaSymbolChunk* mark) {
    if (m_endDynamics == mark)
        return;
    if (CDynaSymbolChunk* old = std::exchange(m_endDynamics, nullptr))
        old->RemoveMeasureRef(this, CDynaSymbolChunk::RefEnd);
    m_endDynamics = mark;
    // Start and end references are registered separately, so one mark can hold both when the
    // measure has no mark of its own.
    if (mark)
        mark->AddMeasureRef(this, CDynaSymbolChunk::RefEnd);
}

// The last own mark in list order becomes the end mark, else the incoming one: with p coming in,
// own marks f then mf end on mf, and no own marks end on p. A null mark is accepted.
CDynaSymbolChunk* CMeasure::SetStartDynamicsAndRelink(CDynaSymbolChunk* mark) {
    SetStartDynamics(mark);
    CDynaSymbolChunk* last = mark;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (auto* own = chunk->GetTag() == CDynaSymbolChunk::kTag
                            ? dynamic_cast<CDynaSymbolChunk*>(chunk.get())
                            : nullptr)
            last = own;
    }
    SetEndDynamics(last);
    // Runs even if both setters returned early, because marks inside the measure can change while
    // its ends stay the same.
    PropagateDynamics();
    return m_endDynamics;
}

void CMeasure::PropagateDynamics() {
    CDynaSymbolChunk* current = m_startDynamics;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() == CDynaSymbolChunk::kTag) {
            if (auto* mark = dynamic_cast<CDynaSymbolChunk*>(chunk.get()))
                current = mark;
        } else if (chunk->GetTag() == kTagVerticalEvent) {
            // List order decides, not position: with start p, the list event, f, event gives p to
            // the first and f to the second. Without a start mark, events ahead of the first mark
            // get null.
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk.get()))
                event->SetDynamics(current);
        }
    }
    // The notes' velocities follow the dynamics when the MIDI partner is re-derived.
    if (auto* partner = dynamic_cast<CMidiMeasure*>(GetCounterpart()))
        partner->MarkChanged(false);
}

void CMeasure::SetDynamicsVolume(COperationTransaction* transaction, int32_t volume, int32_t kind) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        auto* mark = chunk->GetTag() == CDynaSymbolChunk::kTag ? dynamic_cast<CDynaSymbolChunk*>(chunk.get())
                                                               : nullptr;
        if (mark && mark->GetKind() == kind)
            mark->SetVolumeWithUndo(transaction, volume);
    }
}

void CMeasure::SetTempoSymbolTempo(COperationTransaction* transaction, int32_t tempo, int32_t kind) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        auto* word = dynamic_cast<CTempoSymbolChunk*>(chunk.get());
        if (word && word->GetKind() == kind)
            word->SetTempoWithUndo(transaction, tempo);
    }
}

void CMeasure::UpdatePedals() {
    // Collected first: updating a pedal adds and removes visitors in other measures of the system.
    std::vector<CPedalChunk*> pedals;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (auto* pedal =
                chunk->GetTag() == CPedalChunk::kTag ? dynamic_cast<CPedalChunk*>(chunk.get()) : nullptr)
            pedals.push_back(pedal);
    }
    // Steps are also gathered before any pedal is updated, so one added by those updates is not
    // visited in this pass.
    std::vector<CLongPedalStepChunk*> steps;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (auto* step = chunk->GetTag() == CLongPedalStepChunk::kTag
                             ? dynamic_cast<CLongPedalStepChunk*>(chunk.get())
                             : nullptr)
            steps.push_back(step);
    }
    for (CPedalChunk* pedal : pedals)
        pedal->UpdateVisitors();
    for (CLongPedalStepChunk* step : steps)
        step->UpdateVisitors();
}
