#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunk.h"

// A piece that stands for its whole symbol: its selection, voice and base pitch are the data object's, and
// deleting it deletes the whole symbol. The pieces of ties and beams act on their own and derive from
// CLongChunk directly.
class CForwardingLongChunk : public CLongChunk {
public:
    using CLongChunk::CLongChunk;

    bool IsSelected() const override;
    void Select() override;
    void Deselect() override;
    // The data object's voice; -1 without one.
    int32_t GetVoice() const override;
    // The data object's base pitch; 0 without one.
    int32_t GetBasePitch() const;
    // Deletes the whole symbol through its data object; false without one.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

    // Placement records: kind of a spanning-symbol handle; the handle types (flag words) of the symbol's
    // start and end.
    static constexpr int32_t kPlacementKind = 3;
    static constexpr int32_t kHandleStart = 5;
    static constexpr int32_t kHandleEnd = 6;
    // The flags of a handle type: the height moves, the end marker moves, the start marker moves.
    static constexpr int32_t kEditHeight = 0x4;
    static constexpr int32_t kEditEnd = 0x2;
    static constexpr int32_t kEditStart = 0x1;

    // The first piece a start handle at the item's left edge and the base pitch, the last piece an end
    // handle at its right edge; each carries its indent (kept with the hit rectangle) as grab offset.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Flag 4 sets the base pitch to the vertical value; then flag 2 drags the end marker, else flag 1 the
    // start marker, to the pointer x less the grab offset.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;

    // Pushes the colours for the style flags (the selected flag added when the symbol is selected) and the
    // drawing voice, lets the kind draw its part of the symbol (DrawSpan) and pops the colours. False without
    // a record or a data object, or when the kind refuses the flags. The kinds' DrawSpan steps live in
    // SpanningPieceDrawing.cpp.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;

protected:
    // The kind's drawing between its colours; nothing here.
    virtual void DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                          const SDrawSpan& span);
    // The voice whose colour the piece takes: the symbol's.
    virtual int32_t GetDrawVoice() const { return GetVoice(); }
    // Lets a kind change the style flags before the colours are chosen, or refuse to draw (false).
    virtual bool AdjustDrawFlags(const CScorePainter& painter, uint32_t& flags) const;

    // Adds one hit rectangle from start x to end x (plus the piece's end indent) between the two heights,
    // keeping the piece's end and start indents with it for PlaceInStaffLine.
    void AddHitRect(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit, int64_t top, int64_t bottom,
                    std::vector<int32_t>& hitRects);
    // Adds one placement record of the handle type at x and the height, with the grab offset.
    void AddHandle(CChunkPlacementPool& pool, std::vector<int32_t>& placements, int32_t type, int32_t x,
                   int32_t y, int32_t offset);
    // The common part of HandleEditAction, for the flags of the handle type.
    void HandleCommonEdit(CChunkPlacement* placement, int32_t flags, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction);
};
