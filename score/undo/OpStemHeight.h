#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/NoteHeadOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Changes the own stem length of a chord (1/256 staff step, positive up). Successive changes of one chord in
// one group, each starting where the previous one ended (dragging the stem end), fold into one operation.
class COpStemHeight : public CValueChangeOperation<CNoteHeadOperation, COpStemHeight> {
public:
    // From the live chord: the old length is CDurationChunk's raw stem length of the chord.
    COpStemHeight(CStemChunk* chord, int32_t length);
    // From stored values (the inverse).
    COpStemHeight(const Path& path, int32_t oldLength, int32_t newLength);

    // SetStemHeight with the new length; false when the chord is not found.
    bool Execute() override;

    int32_t GetOldLength() const { return GetOldValue(); }
    int32_t GetNewLength() const { return GetNewValue(); }
};

// Stores the chord's stem length and lets it re-arrange its heads; false without a chord.
bool SetStemHeight(CStemChunk* chord, int32_t length);
