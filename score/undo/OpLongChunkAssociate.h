#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/LongChunkOperation.h"

class CChunk;

// Ties a chunk to a spanning symbol that anchors on chunks (a tie takes note heads). The path runs from the
// chunk's measure down to the chunk: a note head in entry 6 (its chord in 5 and the chord's vertical event in
// 4), a chord in entry 5, a vertical event or pedal step in entry 4. The symbol, kept by id beside the path,
// is looked up in the list of the resolved staff, else in the other staves of the resolved part.
class COpLongChunkAssociate : public CLongChunkOperation {
public:
    // From the live objects.
    COpLongChunkAssociate(CLongChunkData* data, CChunk* chunk);
    // From stored values (the inverse of a release).
    COpLongChunkAssociate(const Path& path, int32_t dataId);

    // AssociateWithLongChunk with the chunk the symbol's kind takes, then the symbol's pieces are rebuilt.
    // False when the path, the symbol or that chunk is not found, or the kind takes no chunks.
    bool Execute() override;
    // COpLongChunkDeassociate with the same path and symbol.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetDataId() const { return m_dataId; }

protected:
    // The symbol and the chunk its kind takes from the resolved path; false when either is missing.
    bool FindTargets(CLongChunkData*& data, CChunk*& chunk);

private:
    int32_t m_dataId;
};

// Releases a chunk from a spanning symbol: the same path and symbol as COpLongChunkAssociate.
class COpLongChunkDeassociate : public COpLongChunkAssociate {
public:
    COpLongChunkDeassociate(CLongChunkData* data, CChunk* chunk);
    COpLongChunkDeassociate(const Path& path, int32_t dataId);

    // DeassociateFromLongChunk, then the symbol's pieces are rebuilt; false as for the association.
    bool Execute() override;
    // COpLongChunkAssociate with the same path and symbol.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// The association step of the symbol's kind (a tie takes a note head: CTieChunkData::AddNote; a beam a chord:
// CBeamChunkData::AddStem). False for a
// kind that takes no chunks or a chunk of another class; nothing changes then.
bool AssociateWithLongChunk(CLongChunkData* data, CChunk* chunk);
// The release step of the symbol's kind (a tie: CTieChunkData::RemoveNote; a beam: RemoveStem). False as
// above.
bool DeassociateFromLongChunk(CLongChunkData* data, CChunk* chunk);
