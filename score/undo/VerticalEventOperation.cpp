/*
 * Extends the measure path with a vertical event and a chord or rest in it, and returns the
 * resolved objects in their own types.
 */
#include "score/undo/VerticalEventOperation.h"

#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"

void CVerticalEventOperation::SetPathFromEvent(CVerticalEventChunk* event, Path& path) {
    SetPathFromMeasure(event ? event->GetMeasure() : nullptr, path);
    path.ids[PathChunk] = event ? event->GetId() : 0;
    path.objects[PathChunk] = event;
}

void CVerticalEventOperation::SetPathFromVoiceChunk(CDurationChunk* chunk) {
    SetDepth(2);
    // SetPathFromEvent leaves this entry alone, so the chunk has to be written separately.
    SetPathEntry(PathChild, chunk);
    SetPathFromEvent(chunk ? chunk->GetVerticalEvent() : nullptr, OwnPath());
}

CVerticalEventChunk* CVerticalEventOperation::GetTargetEvent() const {
    return dynamic_cast<CVerticalEventChunk*>(GetTargetChunk(PathChunk));
}

CDurationChunk* CVerticalEventOperation::GetTargetVoiceChunk() const {
    auto* chunk = dynamic_cast<CDurationChunk*>(GetTargetChunk(PathChild));
    // The chunk must still stand in the event the path names.
    return chunk && chunk->GetVerticalEvent() == GetTargetEvent() ? chunk : nullptr;
}

// The lookup goes as deep as this operation's own depth, so at depth 0 the event is not found and
// the result is null.
CVerticalEventChunk* CVerticalEventOperation::ResolveEvent(Path& path) const {
    if (!ResolvePath(GetScore(), path))
        return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(path.objects[PathChunk]);
}
