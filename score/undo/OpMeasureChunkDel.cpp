/*
 * Deletes a measure chunk in two stages: the constructor copies what is needed to build it again,
 * and Execute resolves the path and destroys the chunk through DetachChunkFromMeasure, which other
 * operations can call directly.
 */
#include "score/undo/OpMeasureChunkDel.h"

#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkIns.h"

COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* chunk)
    : m_tag(chunk ? chunk->GetTag() : 0), m_position(chunk ? chunk->GetPosition() : 0),
      m_subtype(chunk ? chunk->GetEventSubtype() : 0),
      m_earlier(chunk && chunk->GetMeasure() ? chunk->GetMeasure()->CountEarlierAtPosition(chunk) : -1) {
    SetPathFromMeasureChunk(chunk);
}

COpMeasureChunkDel::COpMeasureChunkDel(const Path& path, uint32_t tag, int32_t position, int32_t subtype)
    : m_tag(tag), m_position(position), m_subtype(subtype) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkDel::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    return DetachChunkFromMeasure(chunk);
}

std::unique_ptr<COperation> COpMeasureChunkDel::CreateInverse() const {
    // The path carries the old id and m_earlier the old place: a chunk with two others counted
    // before it stores 2 and goes back behind those two.
    auto inverse = std::make_unique<COpMeasureChunkIns>(GetPath(), m_tag, m_position, m_subtype, m_earlier);
    inverse->SetScore(GetScore());
    return inverse;
}

bool DetachChunkFromMeasure(CMeasureChunk* chunk) {
    if (!chunk || !chunk->GetMeasure())
        return false;
    // True asks for destruction as well, so the caller's pointer is dangling after a success.
    return chunk->DetachFromMeasure(chunk->GetMeasure(), true, nullptr);
}
