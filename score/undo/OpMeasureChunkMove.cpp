#include "score/undo/OpMeasureChunkMove.h"

#include "midi/model/MidiMeasure.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position)
    : CValueChangeOperation(chunk ? chunk->GetPosition() : 0, position) {
    SetMergeKey(MergeChunkMove);
    SetPathFromMeasureChunk(chunk);
}

COpMeasureChunkMove::COpMeasureChunkMove(const Path& path, int32_t oldPosition, int32_t newPosition)
    : CValueChangeOperation(oldPosition, newPosition) {
    SetMergeKey(MergeChunkMove);
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkMove::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    return SetMeasureChunkPosition(chunk, GetNewValue());
}

bool SetMeasureChunkPosition(CMeasureChunk* chunk, int32_t position) {
    if (!chunk)
        return false;
    chunk->SetMeasurePosition(position);
    if (CMeasure* measure = chunk->GetMeasure()) {
        // A new order marks the measure's pitch context, which settles when it is read.
        measure->SortChunks();
        measure->ComputeEventTimes(false);
        // The measure's MIDI partner plays the new order and times at once.
        if (CMidiMeasure* partner = measure->GetMidiMeasure())
            partner->ApplyChanges(true);
    }
    return true;
}
