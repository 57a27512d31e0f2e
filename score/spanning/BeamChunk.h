#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunk.h"

class CBeamChunkData;
class CDurationChunk;

// One piece of a beam (tag 'bea~'): the beam's chords that lie in one measure, and the segment records that
// say how many beam lines join each pair of neighbouring chords and where partial beams go. Its identity and
// deletion are the beam's; it keeps its own selection flags, its voice is -1. Pieces are rebuilt from the
// beam and never saved.
class CBeamChunk : public CLongChunk {
public:
    static constexpr uint32_t kTag = MakeTag("bea~");
    // Handles: a spanning-symbol handle of kind 1; point 0 the begin height, 1 the end height.
    static constexpr int32_t kPlacementKind = 1;
    static constexpr int32_t kPointBegin = 0;
    static constexpr int32_t kPointEnd = 1;
    // The fixed vertical band of the hit rectangle, as packed positions.
    static constexpr int32_t kHitTop = 0x800C00;
    static constexpr int32_t kHitBottom = 0x800E00;

    // One segment record: a chord of the piece, or the chord before (record 0) or after (record n + 1) it.
    struct SSegment {
        int32_t x = 0;
        // Beam lines that leave the chord toward the left and toward the right.
        int32_t leftCount = 0;
        int32_t rightCount = 0;
        // Note-value code - 4: 1 for an eighth, 2 for a sixteenth; 0 or less draws nothing.
        int32_t ownCount = 0;
        // 1 when the chord's partial beams go left (half-beam side 0).
        uint8_t stubSide = 0;
    };

    CBeamChunk(int32_t id, CBeamChunkData* beam);
    // Releases its chords.
    ~CBeamChunk() override;

    CBeamChunkData* GetBeam() const;

    // ---- Chords
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    // The chord's beam-piece link becomes this piece and the chord is appended.
    void AddStem(CDurationChunk* chord);
    // The link is cleared and the chord removed.
    void RemoveStem(CDurationChunk* chord);
    void ReleaseStems();
    // Called by a dying chord: it leaves the list.
    void ForgetStem(const CDurationChunk* chord);
    CDurationChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CDurationChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }

    // ---- Segments
    // n + 2 records for n chords: the chords' counts and x, the neighbours' counts, and the partial beams put
    // on one side (the last chord sends its extra lines left, the first right, the others to their half-beam
    // side).
    void ComputeSegments(const CDurationChunk* previous, const CDurationChunk* next);
    const std::vector<SSegment>& GetSegments() const { return m_segments; }

    // ---- Overrides
    bool IsFirstPiece() const override;
    bool IsLastPiece() const override;
    int32_t GetVoice() const override { return -1; }
    int32_t GetBasePitch() const { return 0; }
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Handles at the begin and end height, for the first and last piece; none on a tablature staff.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // From start x to end x over the fixed band.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // Dragging the begin (end) handle sets the begin (end) height to the pointer's height, with undo.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;

    // The beam lines between the piece's chords, partial beams and the lines to the neighbouring pieces.
    // Lives in SpanningPieceDrawing.cpp.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;

private:
    std::vector<CDurationChunk*> m_stems;
    std::vector<SSegment> m_segments;
};
