#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTempoChunkData;

// The begin and end values of a tempo-change line, changed together.
struct tagTempoRange {
    int32_t begin = 0;
    int32_t end = 0;
    bool operator==(const tagTempoRange&) const = default;
};

// Sets the begin and end values of a tempo-change line (CTempoChunkData::SetBeginValue, SetEndValue).
class COpAccelBeginEndValues
    : public CValueChangeOperation<CLongChunkOperation, COpAccelBeginEndValues, tagTempoRange> {
public:
    // From the live line; the old values are its current ones.
    COpAccelBeginEndValues(CTempoChunkData* data, int32_t begin, int32_t end);
    // From stored values (the inverse).
    COpAccelBeginEndValues(const Path& path, tagTempoRange oldValue, tagTempoRange newValue);

    // False when the line is not found.
    bool Execute() override;
};
