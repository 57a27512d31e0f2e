#include "score/undo/OpMeasureChunkMove.h"

#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position)
    : m_oldPosition(chunk ? chunk->GetPosition() : 0), m_newPosition(position) {
    SetMergeKey(MergeChunkMove);
    SetDepth(1);
    SetPathFromMeasure(chunk ? chunk->GetMeasure() : nullptr, OwnPath());
    SetPathEntry(PathChunk, chunk);
}

COpMeasureChunkMove::COpMeasureChunkMove(const Path& path, int32_t oldPosition, int32_t newPosition)
    : m_oldPosition(oldPosition), m_newPosition(newPosition) {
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
    return SetMeasureChunkPosition(chunk, m_newPosition);
}

std::unique_ptr<COperation> COpMeasureChunkMove::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureChunkMove>(GetPath(), m_newPosition, m_oldPosition);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpMeasureChunkMove::CanAbsorb(const COperation& later) const {
    const auto* move = dynamic_cast<const COpMeasureChunkMove*>(&later);
    return move && IsSameTarget(later) && move->m_oldPosition == m_newPosition;
}

bool COpMeasureChunkMove::Absorb(std::unique_ptr<COperation>& later) {
    const auto* move = dynamic_cast<const COpMeasureChunkMove*>(later.get());
    if (!move)
        return false;
    m_newPosition = move->m_newPosition;
    later.reset();
    return true;
}

bool SetMeasureChunkPosition(CMeasureChunk* chunk, int32_t position) {
    if (!chunk)
        return false;
    chunk->SetMeasurePosition(position);
    if (CMeasure* measure = chunk->GetMeasure()) {
        measure->SortChunks();
        measure->UpdatePitchContext();
        measure->ComputeEventTimes(false);
    }
    return true;
}
