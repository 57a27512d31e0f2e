#pragma once

#include <memory>

#include "score/undo/OpLongChunkAssociate.h"

// Releases a chord from a spanning symbol that anchors on chords (a beam: CBeamChunkData::RemoveStem); the
// inverse of COpLongChunkAssociate.
class COpLongChunkDeassociate : public COpLongChunkAssociate {
public:
    COpLongChunkDeassociate(CLongChunkData* data, CDurationChunk* chunk);
    COpLongChunkDeassociate(const Path& chunkPath, const Path& dataPath);

    // DeassociateLongChunk; false when the chord or the symbol is not found.
    bool Execute() override;
    // COpLongChunkAssociate of the same pair.
    std::unique_ptr<COperation> CreateInverse() const override;
};
