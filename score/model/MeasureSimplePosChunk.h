#pragma once

#include <cstdint>
#include <vector>

#include "score/model/MeasureChunk.h"

// A measure chunk with a vertical position word of its own: the positioned symbols (dynamics, breath marks,
// expressions, pedal marks, tempo words, texts, guitar chords and the like).
//
// The pitch word is (0x8000 + staff step) << 8 with a 0..255 fraction of a step in the low byte and the staff
// selector bits 0x1000000 (the staff below), 0x8000000 (the own staff), 0x20000000 (the staff above) under
// the mask 0x2F000000. Record body: the measure-chunk body, i32 pitch, u8 hidden (from version 582), then the
// fields of the derived class.
class CMeasureSimplePosChunk : public CMeasureChunk {
public:
    static constexpr int32_t kSelectorMask = 0x2F000000;
    static constexpr int32_t kOwnStaff = 0x8000000;
    // From this version on the record carries the hidden byte.
    static constexpr uint16_t kFirstVersionWithHidden = 582;

    // Each kind of symbol passes its default pitch word (for example 0x8800C00, step 12 of the own staff).
    CMeasureSimplePosChunk(uint32_t tag, int32_t id, int32_t pitch)
        : CMeasureChunk(tag, id), m_pitch(pitch) {}

    int32_t GetPitch() const override { return m_pitch; }
    // Stores the word, no undo.
    void SetPitch(int32_t pitch) { m_pitch = pitch; }
    // Records the change when the transaction keeps a history, else stores the word.
    void SetPitchWithUndo(COperationTransaction* transaction, int32_t pitch) override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    // Placement point 7: the vertical value becomes the pitch and the horizontal one the position, moving the
    // symbol into the previous or next measure when it is dragged past its measure's ends.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // One handle (kind 3, point 7) at the x of the hit record and the pitch word as y.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // With a recording transaction records the current pitch and showing the symbol before the deletion, so
    // that undo brings it back at its pitch and as hidden as it was.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

private:
    int32_t m_pitch;
};
