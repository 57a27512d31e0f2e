#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunk.h"

class CGlissChunkData;

// One piece of a glissando (tag 'gli~'). Deleting it deletes the whole glissando, but it keeps its own
// selection flags. It has no handles, no palette command, no voice, and matches no command.
class CGlissChunk : public CLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("gli~");
    // The fixed band a glissando's hit rectangle covers, in packed positions.
    static constexpr int32_t kHitBandLow = 0x801000;
    static constexpr int32_t kHitBandHigh = 0x801100;

    CGlissChunk(int32_t id, CGlissChunkData* glissando);

    CGlissChunkData* GetGlissando() const;

    int32_t GetVoice() const override { return -1; }
    // A glissando has no base pitch of its own.
    int32_t GetBasePitch() const { return 0; }
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    uint32_t GetPaletteCommandId() const override { return 0; }
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // One rectangle from start x to end x (plus the offset of the staff line) over the fixed band.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The straight line from beside the start note to beside the end note, clipped to the piece, in the
    // colour in force (selection and voice do not change it). Lives in SpanningPieceDrawing.cpp.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
};
