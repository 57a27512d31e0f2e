/*
 * Gives one piece of a tempo line its palette command, its answer to command matching and its hit
 * rectangle. The type and the height are read from the line that GetLine returns, so the pieces of
 * a line agree on them, and a missing line is tolerated.
 */
#include "score/spanning/AccelerandoChunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/AccelerandoChunkData.h"

CAccelerandoChunk::CAccelerandoChunk(int32_t id, CAccelerandoChunkData* line)
    : CForwardingLongChunk(kTag, id, line) {}

CAccelerandoChunkData* CAccelerandoChunk::GetLine() const {
    // The cast is unchecked and rests on the constructor accepting only a CAccelerandoChunkData.
    return static_cast<CAccelerandoChunkData*>(GetData());
}

uint32_t CAccelerandoChunk::GetPaletteCommandId() const {
    // Without a line, type 0 falls through to the accelerando command.
    const int32_t type = GetLine() ? GetLine()->GetType() : 0;
    if (type == CAccelerandoChunkData::kTypeDecelerando)
        return CAccelerandoChunkData::kCommandDecelerando;
    if (type == CAccelerandoChunkData::kTypeRitenuto)
        return CAccelerandoChunkData::kCommandRitenuto;
    return CAccelerandoChunkData::kCommandAccelerando;
}

bool CAccelerandoChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                       uint32_t extra) const {
    (void)area;
    if (extra & 0x1)
        return true;
    if ((mode & 0x40) && (command == 0 || command == CAccelerandoChunkData::kCommandAccelerando ||
                          command == CAccelerandoChunkData::kCommandDecelerando ||
                          command == CAccelerandoChunkData::kCommandRitenuto))
        return true;
    if (mode & (0x100 | 0x100000))
        return true;
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

void CAccelerandoChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                      std::vector<int32_t>& hitRects) {
    const CAccelerandoChunkData* line = GetLine();
    if (!line)
        return;
    const int32_t endIndent = GetPieceEndIndent(sizeUnit);
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    // Without a record the piece adds no index to hitRects.
    if (!record)
        return;
    // The sums are made in 64 bits and then clamped, so extreme coordinates stop at the int32
    // limits instead of overflowing.
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset + endIndent);
    const int64_t pitch = line->GetBasePitch();
    // A base pitch of 1024 gives a rectangle from 768 to 1536.
    record->Set(this, left, ClampToInt32(pitch - 256), right, ClampToInt32(pitch + 512), left);
    record->SetExtras(endIndent, 0);
    hitRects.push_back(index);
}
