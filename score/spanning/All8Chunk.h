#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class CAll8ChunkData;

// One piece of an octave line (tag 'al8~'). Its identity, selection, voice and height are the line's, and
// deleting it deletes the whole line.
class CAll8Chunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("al8~");
    // The hit rectangle reaches one staff step above and below the line.
    static constexpr int32_t kHitMargin = 256;

    CAll8Chunk(int32_t id, CAll8ChunkData* line);

    CAll8ChunkData* GetLine() const;

    // "Ottava alto" for type 5, else "Ottava basso".
    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x40 and the command is 0 or an octave tool; or mode has 0x100,
    // 0x400 or 0x100000; or mode has both 0x10 and 0x10000 and the command is 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One rectangle from start x to end x (plus the end indent on the last piece), one staff step above and
    // below the base pitch.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;

protected:
    // The label in the first piece, the dashed line and end hook in every piece.
    void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                  const SDrawSpan& span) override;
};
