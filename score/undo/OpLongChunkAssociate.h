#pragma once

#include <memory>

#include "score/undo/VerticalEventOperation.h"

class CDurationChunk;
class CLongChunkData;

// Joins a chord to a spanning symbol that anchors on chords (a beam: CBeamChunkData::AddStem). The own path
// names the chord in its vertical event; a second path names the symbol by its staff and id.
class COpLongChunkAssociate : public CVerticalEventOperation {
public:
    COpLongChunkAssociate(CLongChunkData* data, CDurationChunk* chunk);
    // From stored paths (the inverse of a deassociation).
    COpLongChunkAssociate(const Path& chunkPath, const Path& dataPath);

    // AssociateLongChunk; false when the chord or the symbol is not found or the symbol takes no chords.
    bool Execute() override;
    // COpLongChunkDeassociate of the same pair.
    std::unique_ptr<COperation> CreateInverse() const override;

    const Path& GetDataPath() const { return m_dataPath; }

protected:
    // The symbol of the data path, or null.
    CLongChunkData* ResolveData();

private:
    Path m_dataPath;
};

// The associate and deassociate steps by the symbol's tag: a beam takes or releases the chord at once. False
// for a null argument or a symbol that takes no chords.
bool AssociateLongChunk(CLongChunkData* data, CDurationChunk* chunk);
bool DeassociateLongChunk(CLongChunkData* data, CDurationChunk* chunk);
