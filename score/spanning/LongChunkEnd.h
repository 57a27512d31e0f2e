#pragma once

#include <cstdint>

#include "score/model/MeasureChunk.h"

class CLongChunkData;
class CStaffLine;

// The start or end marker of a spanning symbol (tag stem + '[' or stem + ']'): a measure chunk that stands at
// the symbol's start or end position in a measure of its staff. It is neither drawn nor hit-tested; the
// measure owns it and saves it among its chunks.
//
// Record body: the measure-chunk body (u32 measure id, i32 position), then u32 the data object's id (0 when
// the marker has none). Row 1 of the pending references holds the data object's id.
class CLongChunkEnd : public CMeasureChunk {
public:
    static constexpr int kDataRow = 1;

    CLongChunkEnd(uint32_t tag, int32_t id) : CMeasureChunk(tag, id) {}
    // The data object forgets the marker first.
    ~CLongChunkEnd() override;

    CLongChunkData* GetData() const { return m_data; }
    // This marker is its data object's start (end) marker.
    bool IsStart() const;
    bool IsEnd() const;

    bool IsLongChunkEnd() const override { return true; }
    // The symbol's voice; -1 without a data object.
    int32_t GetVoice() const override;
    // Stores the flag and passes it to the data object when the data's flag differs, so that selecting any
    // part of a symbol selects the whole symbol.
    void SetInSelection(bool inSelection) override;
    // For each listed voice: puts the marker into the selection when the symbol's voice is that voice.
    void SelectIfInVoices(const int32_t* voices, int count);
    // Deletes the whole symbol; a marker without data object is deleted as a plain measure chunk.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

    // The measure chunk's rows, row 1 holding one id: the data object's.
    void PrepareReferences() override;
    void Read(CZudReader& reader) override;
    // An offered data object of the marker's stem whose id row 1 names becomes the data object when its own
    // record names this marker in the same role; anything else goes to the measure chunk's resolution.
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    // The data object's id named by the record (0 when none).
    int32_t GetPendingDataId() const;

    // Moves the marker to the position, with undo. A position below 0 goes into the previous measure of the
    // staff (made visible) at 0x8000 + position, one above 0x8000 into the next measure, unless the marker's
    // measure is the first (last) of the printed line, where the position is kept; without such a measure
    // it becomes 0 (0x8000). In the measure of its partner the start stays left of the end and the end
    // right of the start. Then the data object normalises its ends.
    void MoveTo(const CStaffLine* line, int32_t position, COperationTransaction* transaction);
    // Moves the marker to x on the printed line (relative to the line's left edge): the position is the
    // offset beyond the measure's leading width as a fraction of its content width. Nothing when the
    // marker's measure is not on the line or its content width is 0. Then the pieces are rebuilt and the
    // measure's MIDI measure applies its changes.
    void DragTo(int32_t x, const CStaffLine* line, COperationTransaction* transaction);

protected:
    // Markers that their data object keeps in a list of its own (a pedal line's steps) are linked through
    // the kind's own calls.
    void SetDataLink(CLongChunkData* data) { m_data = data; }

private:
    // The data object sets and clears the link in AttachEnd and DetachEnd.
    friend class CLongChunkData;

    CLongChunkData* m_data = nullptr;
};
