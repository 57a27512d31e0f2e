/*
 * Sets the voice of a spanning symbol found by its path, remembering the voice it had at
 * construction.
 */
#include "score/undo/OpLongChunkVoice.h"

#include "score/spanning/LongChunkData.h"

// A null data object records -1, the same value as all voices.
COpLongChunkVoice::COpLongChunkVoice(CLongChunkData* data, int32_t voice)
    : CValueChangeOperation(data ? data->GetVoice() : -1, voice) {
    SetPathFromLongChunkData(data, OwnPath());
}

COpLongChunkVoice::COpLongChunkVoice(const Path& path, int32_t oldVoice, int32_t newVoice)
    : CValueChangeOperation(oldVoice, newVoice) {
    OwnPath().ids = path.ids;
}

bool COpLongChunkVoice::Execute() {
    CLongChunkData* data = ResolveLongChunkData();
    if (!data)
        return false;
    data->SetVoice(GetNewValue());
    return true;
}
