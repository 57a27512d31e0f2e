/*
 * Answers palette queries and builds the clickable area for one drawn piece of an octave line. The
 * piece holds no line state of its own: type and height are read from the shared CAll8ChunkData
 * each time. BuildHitRects takes a record from the pool, fills it and hands its index to the
 * caller's list.
 */
#include "score/spanning/All8Chunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/All8ChunkData.h"

CAll8Chunk::CAll8Chunk(int32_t id, CAll8ChunkData* line) : CForwardingLongChunk(kTag, id, line) {}

CAll8ChunkData* CAll8Chunk::GetLine() const {
    return static_cast<CAll8ChunkData*>(GetData());
}

uint32_t CAll8Chunk::GetPaletteCommandId() const {
    // Only type 5 gives the alta command; another type, or a piece without a line, gives the bassa
    // command.
    return GetLine() && GetLine()->IsAlta() ? CAll8ChunkData::kCommandAlta : CAll8ChunkData::kCommandBassa;
}

bool CAll8Chunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    (void)area;
    if (extra & 0x1)
        return true;
    if ((mode & 0x40) &&
        (command == 0 || command == CAll8ChunkData::kCommandAlta || command == CAll8ChunkData::kCommandBassa))
        return true;
    if (mode & (0x100 | 0x400 | 0x100000))
        return true;
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

void CAll8Chunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                               std::vector<int32_t>& hitRects) {
    const CAll8ChunkData* line = GetLine();
    if (!line)
        return;
    const int32_t endIndent = GetPieceEndIndent(sizeUnit);
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // The sums are made in 64 bits and then clamped, so extreme coordinates stop at the int32
    // limits instead of wrapping round.
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset + endIndent);
    const int64_t pitch = line->GetBasePitch();
    record->Set(this, left, ClampToInt32(pitch - kHitMargin), right, ClampToInt32(pitch + kHitMargin), left);
    record->SetExtras(endIndent, 0);
    hitRects.push_back(index);
}
