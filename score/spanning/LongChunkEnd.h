#pragma once

#include <cstdint>

#include "score/model/MeasureChunk.h"

class CLongChunkData;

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

private:
    // The data object sets and clears the link in AttachEnd and DetachEnd.
    friend class CLongChunkData;

    CLongChunkData* m_data = nullptr;
};
