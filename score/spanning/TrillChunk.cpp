/*
 * Answers clicks, tool tests and accidental edits for one drawn piece of a trill. The values live
 * in the shared trill object, reached through GetTrill, so an accidental applied to one piece
 * changes the whole trill. Hit rectangles come from a pool, and the caller's list receives their
 * indexes, not pointers.
 */
#include "score/spanning/TrillChunk.h"

#include <algorithm>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/TrillChunkData.h"

namespace {

bool IsAccidentalTool(uint32_t command) {
    return command == CTrillChunk::kCommandSharp || command == CTrillChunk::kCommandFlat ||
           command == CTrillChunk::kCommandNatural;
}

} // namespace

CTrillChunk::CTrillChunk(int32_t id, CTrillChunkData* trill) : CForwardingLongChunk(kTag, id, trill) {}

CTrillChunkData* CTrillChunk::GetTrill() const {
    return static_cast<CTrillChunkData*>(GetData());
}

uint32_t CTrillChunk::GetPaletteCommandId() const {
    return CTrillChunkData::kCommandTrill;
}

bool CTrillChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                 uint32_t extra) const {
    (void)area;
    if (extra & 0x1)
        return true;
    if ((mode & 0x10) && IsAccidentalTool(command))
        return true;
    if ((mode & 0x40) &&
        (command == 0 || command == CTrillChunkData::kCommandTrill || IsAccidentalTool(command)))
        return true;
    if (mode & (0x100 | 0x400 | 0x100000))
        return true;
    // Mode 0x10 with command 0 fails the accidental test above, so it needs 0x10000 as well: mode
    // 0x10 answers false, mode 0x10010 answers true.
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

void CTrillChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                std::vector<int32_t>& hitRects) {
    const CTrillChunkData* trill = GetTrill();
    if (!trill)
        return;
    const int32_t endIndent = GetPieceEndIndent(sizeUnit);
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // The sums are made in 64 bits, so a large offset is clamped instead of overflowing.
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset + endIndent);
    const int64_t pitch = trill->GetBasePitch();
    // With a base pitch of 0x08801000 the rectangle spans 0x08800F00 to 0x08801100.
    record->Set(this, left, ClampToInt32(pitch - kHitMargin), right, ClampToInt32(pitch + kHitMargin), left);
    record->SetExtras(endIndent, 0);
    hitRects.push_back(index);
}

void CTrillChunk::SetAccidentalWithUndo(COperationTransaction* transaction, uint8_t accidental) {
    if (GetTrill())
        GetTrill()->SetAccidentalWithUndo(transaction, accidental);
}

bool CTrillChunk::ApplyAccidentalTool(COperationTransaction* transaction, uint32_t command, bool deleting) {
    // When deleting, this value stands and the command is not looked at.
    uint8_t accidental = CTrillChunkData::kAccidentalNone;
    if (!deleting) {
        if (command == kCommandSharp)
            accidental = CTrillChunkData::kAccidentalSharp;
        else if (command == kCommandFlat)
            accidental = CTrillChunkData::kAccidentalFlat;
        else if (command == kCommandNatural)
            accidental = CTrillChunkData::kAccidentalNatural;
        else
            return false;
    }
    // Checked before the edit, so that true means the accidental was passed on to a trill.
    if (!GetTrill())
        return false;
    SetAccidentalWithUndo(transaction, accidental);
    return true;
}
