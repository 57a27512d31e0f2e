#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class CAccelerandoChunkData;

// One piece of a tempo-change line (tag 'acc~'). Its identity, selection and height are the line's, and
// deleting it deletes the whole line.
class CAccelerandoChunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("acc~");

    CAccelerandoChunk(int32_t id, CAccelerandoChunkData* line);

    CAccelerandoChunkData* GetLine() const;

    // "decel." for type 4, "Ritenuto" for type 9, "Accelerando" otherwise.
    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x40 and the command is 0 or a tempo-change tool; or mode has
    // 0x100 or 0x100000; or mode has both 0x10 and 0x10000 and the command is 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One rectangle from start x to end x (plus the end indent on the last piece), from one staff step below
    // the base pitch to two above.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;

protected:
    // The word (or the user's text) at the piece's left, with its extension line on staff lines drawn with
    // 0x1000 or 0x2000.
    void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                  const SDrawSpan& span) override;
};
