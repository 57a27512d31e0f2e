/*
 * Stores a new pitch word in a positioned symbol found by path. Both constructors set the same
 * merge key, which lets chained changes fold: 3 to 5 and then 5 to 8 become 3 to 8.
 */
#include "score/undo/OpMeasureChunkSimplePosPitch.h"

#include "score/model/MeasureSimplePosChunk.h"

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* chunk, int32_t pitch)
    : CValueChangeOperation(chunk ? chunk->GetPitch() : 0, pitch) {
    SetMergeKey(MergeVerticalPos);
    SetPathFromMeasureChunk(chunk);
}

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(const Path& path, int32_t oldPitch,
                                                             int32_t newPitch)
    : CValueChangeOperation(oldPitch, newPitch) {
    SetMergeKey(MergeVerticalPos);
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkSimplePosPitch::Execute() {
    if (!EnsureResolved())
        return false;
    // A chunk of another class under this id gives null here, and the operation fails without a
    // change.
    auto* chunk = dynamic_cast<CMeasureSimplePosChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    chunk->SetPitch(GetNewValue());
    return true;
}
