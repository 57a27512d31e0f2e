#include "score/model/NoteBaseChunk.h"

#include <algorithm>
#include <memory>

#include "score/model/DurationChunk.h"
#include "score/undo/OpNoteParam.h"
#include "score/undo/OperationTransaction.h"

CNoteBaseChunk::CNoteBaseChunk(uint32_t tag, int32_t id) : CChunk(tag, id) {}

int32_t CNoteBaseChunk::GetParam(int32_t index) const {
    return index == kParamVelocity ? GetEffectiveVelocity() : 0;
}

void CNoteBaseChunk::SetParam(int32_t index, int32_t value) {
    if (index == kParamVelocity)
        SetVelocity(value);
}

void CNoteBaseChunk::SetParamWithUndo(COperationTransaction* transaction, int32_t index, int32_t value) {
    if (transaction && transaction->GetHistory())
        transaction->Add(std::make_unique<COpNoteParam>(this, index, value));
    else
        SetParam(index, value);
}

void CNoteBaseChunk::SetVelocity(int32_t velocity) {
    m_velocity = std::clamp(velocity, 0, kMaxStoredVelocity);
}

void CNoteBaseChunk::SetVelocityWithUndo(COperationTransaction* transaction, int32_t velocity) {
    SetParamWithUndo(transaction, kParamVelocity, velocity);
}

void CNoteBaseChunk::SetEffectiveVelocityWithUndo(COperationTransaction* transaction, int32_t velocity) {
    SetVelocityWithUndo(transaction, velocity);
}

int32_t CNoteBaseChunk::GetNoteOnset() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetOnset() : 0;
}

int32_t CNoteBaseChunk::GetNoteValue() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetNoteValue() : 0;
}

int32_t CNoteBaseChunk::GetNoteDots() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetDots() : 0;
}

bool CNoteBaseChunk::IsHighlighted() const {
    if (CChunk::IsHighlighted())
        return true;
    const CDurationChunk* stem = GetStem();
    return stem && stem->IsHighlighted();
}

bool CNoteBaseChunk::IsHidden() const {
    const CDurationChunk* stem = GetStem();
    return stem && stem->IsHidden();
}

int32_t CNoteBaseChunk::GetVoice() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetVoice() : -1;
}
