#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/NoteHeadOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Changes a parameter by index of a note head (CNoteBaseChunk::GetParam / SetParam: accidental, position,
// position alone, velocity, head shape). Successive changes of the same parameter of one head in one group,
// each starting where the previous one ended (a drag), fold into one operation.
class COpNoteParam : public CValueChangeOperation<CNoteHeadOperation, COpNoteParam, int32_t, true> {
public:
    // From the live head: the old value is its current one.
    COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpNoteParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // SetNoteParam with the new value; false when the head is not found.
    bool Execute() override;
};

// CNoteBaseChunk::SetParam; false without a head.
bool SetNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value);
