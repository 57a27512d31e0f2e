#pragma once

#include <cstdint>
#include <memory>

#include "score/spanning/LongChunkData.h"

class CMeasure;
class COperationTransaction;

// An ossia (tag 'oss-'): the stretch of an ossia staff in which the ossia staff is shown. It lives on the
// ossia staff, with markers 'oss[' and 'oss]' and one piece COssiaChunk ('oss~') per measure it covers. The
// pieces draw nothing: the ossia staff shows the measures that hold a piece.
//
// An ossia has no values of its own; its vertical position is fixed at the middle line. Its record is the
// common body alone.
class COssiaChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("oss-");
    static constexpr uint32_t kStartTag = MakeTag("oss[");
    static constexpr uint32_t kEndTag = MakeTag("oss]");
    static constexpr uint32_t kPieceTag = MakeTag("oss~");
    // The middle line of the own staff.
    static constexpr int32_t kBasePitch = 0x08800400;
    // Ends closer than 5 % of the measure to its start or 95 % to its end snap to the measure's edges.
    static constexpr int32_t kSnapStartBelow = 1638;
    static constexpr int32_t kSnapEndAbove = 31130;
    static constexpr int32_t kWholeMeasureEnd = 0x7FFF;

    explicit COssiaChunkData(int32_t id);
    ~COssiaChunkData() override;

    bool IsComplete() const override { return true; }
    bool HasBasePitch() const override { return true; }
    int32_t GetBasePitch() const override { return kBasePitch; }
    // The vertical position is fixed.
    void SetBasePitch(int32_t /*basePitch*/) override {}
    // Every piece covers its measure column; the first starts at the start marker unless that stands at 0,
    // the last ends at the end marker unless that stands at 0x7FFF.
    void UpdatePieceExtents() override;
    // Snaps the ends to the measure edges and puts them in order (with undo when the transaction keeps a
    // history): a position below 1638 becomes 0, one above 31130 becomes 0x7FFF; then, with both markers in
    // one measure and the end not after the start, the start goes to the end's position - 1 and the end to
    // the start's old position + 1.
    void NormalizeEnds(COperationTransaction* transaction) override;
    // Deletes the markers and the ossia inside an unlabelled group: the caller's "Delete ossia" group names
    // the edit.
    bool DeleteWithUndo(COperationTransaction* transaction) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
};

// Creates an ossia in the start measure's staff with its two markers; the caller opens the group. The new
// ossia, or null when the staff or a measure is missing.
COssiaChunkData* CreateOssia(COperationTransaction* transaction, CMeasure* startMeasure,
                             int32_t startPosition, CMeasure* endMeasure, int32_t endPosition);
