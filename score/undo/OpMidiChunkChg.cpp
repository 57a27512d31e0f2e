/*
 * Swaps the whole data record of a chunk that is looked up again through its path at each run.
 */
#include "score/undo/OpMidiChunkChg.h"

COpMidiChunkChg::COpMidiChunkChg(CMidiChunk* chunk, const tagMidiChunkData& data)
    : CValueChangeOperation(chunk ? chunk->GetData() : tagMidiChunkData{}, data) {
    SetPathFromMeasureChunk(chunk);
}

COpMidiChunkChg::COpMidiChunkChg(const Path& path, tagMidiChunkData oldData, tagMidiChunkData newData)
    : CValueChangeOperation(std::move(oldData), std::move(newData)) {
    // One level below the measure is enough here, as the chunk sits directly in it; chord paths
    // use 2 and note head paths 3.
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMidiChunkChg::Execute() {
    if (!EnsureResolved())
        return false;
    // The cast yields null when the path leads to another kind of chunk, which is then left alone.
    auto* chunk = dynamic_cast<CMidiChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    SetMidiChunkData(chunk, GetNewValue());
    return true;
}

void SetMidiChunkData(CMidiChunk* chunk, const tagMidiChunkData& data) {
    if (chunk)
        chunk->SetData(data);
}
