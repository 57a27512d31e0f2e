#include "score/undo/OpHideChunk.h"

#include "score/model/MeasureChunk.h"

COpHideChunk::COpHideChunk(CMeasureChunk* chunk, bool hidden)
    : m_oldHidden(chunk && chunk->IsHidden()), m_newHidden(hidden) {
    SetDepth(1);
    SetPathFromMeasure(chunk ? chunk->GetMeasure() : nullptr, OwnPath());
    SetPathEntry(PathChunk, chunk);
}

COpHideChunk::COpHideChunk(const Path& path, bool oldHidden, bool newHidden)
    : m_oldHidden(oldHidden), m_newHidden(newHidden) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpHideChunk::Execute() {
    if (!EnsureResolved())
        return false;
    CChunk* chunk = GetTargetChunk(PathChunk);
    if (!chunk)
        return false;
    chunk->SetHidden(m_newHidden);
    return true;
}

std::unique_ptr<COperation> COpHideChunk::CreateInverse() const {
    auto inverse = std::make_unique<COpHideChunk>(GetPath(), m_newHidden, m_oldHidden);
    inverse->SetScore(GetScore());
    return inverse;
}
