#pragma once

#include <cstdint>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTempoSymbolChunk;

// Changes the beats per minute of a tempo word (CTempoSymbolChunk::SetBeatsPerMinute).
class COpChangeTempo : public CValueChangeOperation<CScoreAtomOperation, COpChangeTempo> {
public:
    // From the live word; the old value is its current one.
    COpChangeTempo(CTempoSymbolChunk* word, int32_t beatsPerMinute);
    // From stored values (the inverse).
    COpChangeTempo(const Path& path, int32_t oldValue, int32_t newValue);

    // Stores the new value; false when the word is not found.
    bool Execute() override;
};
