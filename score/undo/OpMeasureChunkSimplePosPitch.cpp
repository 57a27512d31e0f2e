#include "score/undo/OpMeasureChunkSimplePosPitch.h"

#include "score/model/MeasureSimplePosChunk.h"

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* chunk, int32_t pitch)
    : m_oldPitch(chunk ? chunk->GetPitch() : 0), m_newPitch(pitch) {
    SetMergeKey(MergeVerticalPos);
    SetDepth(1);
    SetPathFromMeasure(chunk ? chunk->GetMeasure() : nullptr, OwnPath());
    SetPathEntry(PathChunk, chunk);
}

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(const Path& path, int32_t oldPitch,
                                                             int32_t newPitch)
    : m_oldPitch(oldPitch), m_newPitch(newPitch) {
    SetMergeKey(MergeVerticalPos);
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkSimplePosPitch::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CMeasureSimplePosChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    chunk->SetPitch(m_newPitch);
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkSimplePosPitch::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureChunkSimplePosPitch>(GetPath(), m_newPitch, m_oldPitch);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpMeasureChunkSimplePosPitch::CanAbsorb(const COperation& later) const {
    const auto* change = dynamic_cast<const COpMeasureChunkSimplePosPitch*>(&later);
    return change && IsSameTarget(later) && change->m_oldPitch == m_newPitch;
}

bool COpMeasureChunkSimplePosPitch::Absorb(std::unique_ptr<COperation>& later) {
    const auto* change = dynamic_cast<const COpMeasureChunkSimplePosPitch*>(later.get());
    if (!change)
        return false;
    m_newPitch = change->m_newPitch;
    later.reset();
    return true;
}
