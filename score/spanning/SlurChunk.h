#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/ArcChunk.h"

class CSlurChunkData;

// One piece of a slur (tag 'slu~'). Its identity, selection and voice are the slur's, and deleting it deletes
// the whole slur.
class CSlurChunk : public CArcChunk {
public:
    static constexpr uint32_t kTag = MakeTag("slu~");
    // Placement records: kind of a spanning-symbol handle; the handles are numbered 0 (start), 1 (first
    // control point), 2 (second control point) and 3 (end).
    static constexpr int32_t kPlacementKind = 3;
    // A control point stays at least one staff step from its end height.
    static constexpr int32_t kOneStep = 256;

    // The eight values of the curve of one piece: start, two control points, end.
    struct SCurve {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
        bool operator==(const SCurve&) const = default;
    };

    CSlurChunk(int32_t id, CSlurChunkData* slur);

    CSlurChunkData* GetSlur() const;

    uint32_t GetPaletteCommandId() const override;
    // True when extra has bit 0; or mode has 0x40 and the command is "Legato" or 0; or mode has 0x100,
    // 0x400 or 0x100000; or mode has both 0x10 and 0x10000 and the command is 0.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

    // The curve of the piece running from left to right on its staff line, measured along the whole slur.
    // With clip (drawing) the curve is pulled in by the indents where it goes on in another piece and kept
    // within its own ends.
    SCurve GetCurve(int32_t left, int32_t right, int32_t staffSize, bool clip) const;
    // The handles: the first piece the start (0) and first control point (1), the last piece the second
    // control point (2) and the end (3); the two handles of each end are linked. Handles 0 and 1 carry the
    // start indent, 2 and 3 the end indent.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // One rectangle from start x to end x (with the start indent on the first and the end indent on the
    // last piece), over the end heights and the control heights.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The piece's clipped curve in the slur colour (style flags plus 0x100, plus 0xA when selected) and the
    // slur's voice, clipped to the piece. Lives in SpanningPieceDrawing.cpp.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Drags a handle: 0 and 3 set the end heights and drag their markers to the pointer less the indent, 1
    // and 2 move the control points (x at least 0, height at least one staff step from its end height).
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
};
