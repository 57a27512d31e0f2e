/*
 * Undoable change of one indexed parameter of a duration chunk. The live constructor reads the old
 * value under the same index that Execute later writes, so it must run before the parameter
 * changes.
 */
#include "score/undo/OpStemParamChg.h"

#include "score/model/DurationChunk.h"

bool SetDurationChunkParam(CDurationChunk* chunk, int32_t index, int32_t value) {
    if (!chunk)
        return false;
    chunk->SetParam(index, value);
    return true;
}

COpStemParamChg::COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value)
    : CValueChangeOperation(index, chunk ? chunk->GetParam(index) : 0, value) {
    SetPathFromVoiceChunk(chunk);
}

COpStemParamChg::COpStemParamChg(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(index, oldValue, newValue) {
    // Depth 2 takes in the child entry, so the chunk is resolved along with its event.
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemParamChg::Execute() {
    if (!EnsureResolved())
        return false;
    return SetDurationChunkParam(GetTargetVoiceChunk(), GetIndex(), GetNewValue());
}
