/*
 * Releases a chord from a spanning symbol, with the chord and the symbol each named by a path of
 * its own. Execute resolves the chord's path first, and the inverse reuses both paths unchanged.
 */
#include "score/undo/OpLongChunkDeassociate.h"

COpLongChunkDeassociate::COpLongChunkDeassociate(CLongChunkData* data, CDurationChunk* chunk)
    : COpLongChunkAssociate(data, chunk) {}

COpLongChunkDeassociate::COpLongChunkDeassociate(const Path& chunkPath, const Path& dataPath)
    : COpLongChunkAssociate(chunkPath, dataPath) {}

bool COpLongChunkDeassociate::Execute() {
    if (!EnsureResolved())
        return false;
    return DeassociateLongChunk(ResolveData(), GetTargetVoiceChunk());
}

std::unique_ptr<COperation> COpLongChunkDeassociate::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkAssociate>(GetPath(), GetDataPath());
    inverse->SetScore(GetScore());
    return inverse;
}
