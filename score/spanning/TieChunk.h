#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunk.h"

class CTieChunkData;

// One piece of a tie (tag 'tie~'). Its identity and voice are the tie's and deleting it deletes the whole
// tie, but it keeps its own selection flags. It has no handles, no palette command, and matches no command.
class CTieChunk : public CLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tie~");

    CTieChunk(int32_t id, CTieChunkData* tie);

    CTieChunkData* GetTie() const;

    int32_t GetVoice() const override;
    // A tie has no base pitch of its own.
    int32_t GetBasePitch() const { return 0; }
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    uint32_t GetPaletteCommandId() const override { return 0; }
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // One rectangle from start x to end x (plus the offset of the staff line), from the lowest to the highest
    // of the start height, the start height plus point 1's y, the end height and the end height plus point
    // 2's y. Its lengths before and after (the extras) are -1: drawing works them out.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;

    // The tie's pieces on one staff line draw one curve: its ends reach over the line's other pieces, a piece
    // that opens a line starts half a spacing before the column's leading width and one that closes it ends
    // at the line's end, without the note gaps there. Lives in SpanningPieceDrawing.cpp.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
};
