#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ForwardingLongChunk.h"

class CTupletChunkData;

// One piece of a tuplet (tag 'tup~'). Its identity, selection and voice are the tuplet's, and deleting it
// deletes the whole tuplet.
class CTupletChunk : public CForwardingLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tup~");
    // Placement records: kind of a spanning-symbol handle, the start and end handle, the flag that measures
    // the handle's x along the whole staff line.
    static constexpr int32_t kPlacementKind = 3;
    static constexpr int32_t kPointStart = 1;
    static constexpr int32_t kPointEnd = 2;
    // The hit rectangle reaches two staff steps beyond the bracket.
    static constexpr int32_t kHitMargin = 512;

    CTupletChunk(int32_t id, CTupletChunkData* tuplet);

    CTupletChunkData* GetTuplet() const;

    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x40 and the command is a tuplet command or 0; or mode has
    // 0x100, 0x400 or 0x100000; or mode has both 0x10 and 0x10000 and the command is 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

    // The handles: the first piece a start handle at the item's left edge and the start height, the last
    // piece an end handle at the item's right edge and the drawn end height, carrying the end indent.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // One rectangle from start x to end x (plus the end indent on the last piece), two staff steps beyond
    // the bracket's heights.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The end height as drawn: the start height when the document's "Triplet Angle" is "Flat" or "None".
    int32_t GetDrawnEndHeight() const;
    // The start handle sets the start height, the end handle the end height, and with a level bracket
    // ("Flat" or "None") either handle sets both; then the handle's marker is dragged to the pointer.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;

protected:
    // Its stretch of the bracket in the "Triplet Angle" shape, and the number.
    void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                  const SDrawSpan& span) override;
    // On a tablature staff without printed note values: only on screen, on a staff line drawn at full
    // strength, in the hidden-symbol colour.
    bool AdjustDrawFlags(const CScorePainter& painter, uint32_t& flags) const override;

private:
    // The document's "Triplet Angle" keeps the bracket level.
    bool IsLevel() const;
};
