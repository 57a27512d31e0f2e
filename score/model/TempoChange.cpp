/*
 * Moves a measure chunk with undo in two stages, first into its own staff's measure in the given
 * system and then to the position of a time there, the second stage running only when the first
 * reports success.
 */
#include "score/model/TempoChange.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

bool MoveMeasureChunkToSystem(CMeasureChunk* chunk, COperationTransaction* transaction, CMidiSystem* system) {
    CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    if (!measure)
        return false;
    const auto* partner = dynamic_cast<const CMidiMeasure*>(measure->GetCounterpart());
    // Without a partner or a given system there is nothing to compare, so the chunk stays and the
    // result is still true.
    if (partner && system && partner->GetSystem() != system) {
        CSystem* scoreSystem = system->GetScoreSystem();
        CStaff* staff = measure->GetStaff();
        if (!scoreSystem || !staff)
            return false;
        CMeasure* target = scoreSystem->GetMeasure(staff->GetRowIndex());
        if (!target || target->GetStaff() != staff)
            return false;
        chunk->ChangeMeasureWithUndo(transaction, target);
    }
    return chunk->GetMeasure() != nullptr;
}

void MoveMeasureChunkToTime(CMeasureChunk* chunk, COperationTransaction* transaction, CMidiSystem* system,
                            int32_t time) {
    if (!MoveMeasureChunkToSystem(chunk, transaction, system))
        return;
    // Fetched only after the first stage, because the chunk may stand in another measure by now.
    CMeasure* measure = chunk->GetMeasure();
    int32_t position = measure->GetPositionAtTime(time);
    if (position == chunk->GetPosition())
        return;
    int32_t accepted = position;
    if (!chunk->CheckPosition(position, accepted))
        position = accepted;
    chunk->SetPositionWithUndo(transaction, position);
}
