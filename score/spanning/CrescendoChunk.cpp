/*
 * Answers editor queries for one piece of a written crescendo or decrescendo line: its palette
 * command, whether a command filter picks it, and the area where it can be hit. The type and base
 * pitch are read from the data object on each call, so an edit to the line shows at once in its
 * pieces.
 */
#include "score/spanning/CrescendoChunk.h"

#include "score/spanning/CrescendoChunkData.h"

CCrescendoChunk::CCrescendoChunk(int32_t id, CCrescendoChunkData* line)
    : CForwardingLongChunk(kTag, id, line) {}

CCrescendoChunkData* CCrescendoChunk::GetLine() const {
    return static_cast<CCrescendoChunkData*>(GetData());
}

uint32_t CCrescendoChunk::GetPaletteCommandId() const {
    return GetLine() && GetLine()->GetType() == CDynamicsChunkData::kTypeLouder
               ? CCrescendoChunkData::kCommandCrescendo
               : CCrescendoChunkData::kCommandDecrescendo;
}

bool CCrescendoChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                     uint32_t extra) const {
    if (extra & 0x1)
        return true;
    // Either direction's command matches here whatever the line's own type, so the decrescendo
    // command also picks a louder line.
    if ((mode & 0x40) && (command == 0 || command == CCrescendoChunkData::kCommandCrescendo ||
                          command == CCrescendoChunkData::kCommandDecrescendo))
        return true;
    if (mode & (0x100 | 0x400 | 0x100000))
        return true;
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

void CCrescendoChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                    std::vector<int32_t>& hitRects) {
    if (!GetLine())
        return;
    const int64_t pitch = GetLine()->GetBasePitch();
    // With the default base pitch 0x08801000 the band runs from 0x08800F00 to 0x08801200. The sums
    // are made in 64 bits and clamped in AddHitRect, so an extreme pitch cannot overflow.
    AddHitRect(pool, xOffset, sizeUnit, pitch - 256, pitch + 512, hitRects);
}
