#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/NoteHeadOperation.h"

// Changes a parameter by index of a note head (CNoteBaseChunk::GetParam / SetParam: accidental, position,
// position alone, velocity, head shape). Successive changes of the same parameter of one head in one group,
// each starting where the previous one ended (a drag), fold into one operation.
class COpNoteParam : public CNoteHeadOperation {
public:
    // From the live head: the old value is its current one.
    COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpNoteParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // SetNoteParam with the new value; false when the head is not found.
    bool Execute() override;
    // The same change with the values exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;
    // A later change of the same parameter of the same head that starts where this one ends.
    bool CanAbsorb(const COperation& later) const override;
    bool Absorb(std::unique_ptr<COperation>& later) override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetOldValue() const { return m_oldValue; }
    int32_t GetNewValue() const { return m_newValue; }

private:
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};

// CNoteBaseChunk::SetParam; false without a head.
bool SetNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value);
