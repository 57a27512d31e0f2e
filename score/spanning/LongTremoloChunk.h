#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunk.h"

class CLongTremoloChunkData;

// One piece of a two-chord tremolo (tag 'tre~'). Deleting it deletes the whole tremolo; it has no handles,
// cannot be dragged, has no palette command and matches no command.
class CLongTremoloChunk : public CLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tre~");
    // The fixed band of the hit rectangle: staff steps 15..16 without selector bits.
    static constexpr int32_t kHitBandLow = 0x00800F00;
    static constexpr int32_t kHitBandHigh = 0x00801000;

    CLongTremoloChunk(int32_t id, CLongTremoloChunkData* tremolo);

    CLongTremoloChunkData* GetTremolo() const;

    int32_t GetBasePitch() const { return 0; }
    // Deletes the whole tremolo; true.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    uint32_t GetPaletteCommandId() const override { return 0; }
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // One rectangle from start x to end x (plus the line's offset) over the fixed band.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The strokes over the whole length, clipped to the piece, in the colours of the flags and the tremolo's
    // voice. Lives in SpanningPieceDrawing.cpp.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
};
