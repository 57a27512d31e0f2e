/*
 * Changes the beats per minute of a tempo word, found again by its path at each run.
 */
#include "score/undo/OpChangeTempo.h"

#include "score/model/TempoSymbolChunk.h"

COpChangeTempo::COpChangeTempo(CTempoSymbolChunk* word, int32_t beatsPerMinute)
    : CValueChangeOperation(word ? word->GetBeatsPerMinute() : 0, beatsPerMinute) {
    SetPathFromMeasureChunk(word);
}

COpChangeTempo::COpChangeTempo(const Path& path, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    // The word sits in the chunk entry, directly below the measure, so resolving stops at depth 1.
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpChangeTempo::Execute() {
    if (!EnsureResolved())
        return false;
    auto* word = dynamic_cast<CTempoSymbolChunk*>(GetTargetChunk(PathChunk));
    if (!word)
        return false;
    word->SetBeatsPerMinute(GetNewValue());
    return true;
}
