#pragma once

#include <cstdint>
#include <memory>

#include "score/spanning/TwoNoteChunkData.h"

class CNoteChunk;

// A glissando (tag 'gli-'): a straight line from one note head to a later one, played as a slide through the
// pitches between them. A spanning symbol without markers, anchored on its two heads: its pieces
// (CGlissChunk, 'gli~') run from the start head's measure to the end head's measure. The start head keeps
// the glissando as its outgoing glissando and the end head as its incoming one; a link is only ever set or
// cleared on both sides at once.
//
// Record body: the common part of every spanning symbol (u32 staff id, u32 start-marker id and u32
// end-marker id, both 0 since a glissando has no markers, u8 hidden), u32 start-head id, u32 end-head id.
// 21 bytes. A glissando that lacks a head writes 0 for it and loads without it.
//
// Pending references: row 0 the staff id, row 1 the two marker ids, row 2 the start and end head ids.
class CGlissChunkData : public CTwoNoteChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("gli-");
    static constexpr uint32_t kPieceTag = MakeTag("gli~");
    // Undo label of DeleteWithUndo: "Delete glissando".
    static constexpr uint32_t kLabelDeleteGlissando = 44080;

    explicit CGlissChunkData(int32_t id);
    // The heads still linked lose their link to the glissando; the pieces are deleted.
    ~CGlissChunkData() override;

    // ---- Heads
    // The playback group's members become the MIDI notes of the start and end heads.
    void UpdatePlayback() override;

    // ---- Values
    // A glissando has no voice of its own.
    int32_t GetVoice() const override { return -1; }
    // Puts each selected head into the selection (the glissando marks itself when one is); true when both
    // heads are then in the selection.
    bool UpdateInSelection() override;
    // The gaps between the heads and the line, as factors of the staff size (set by UpdatePieceExtents):
    // 0.3 at a start head left of its chord's note x, else 1.3; 1.3 at an end head left of it, else 0.3.
    double GetStartGap() const { return m_startGap; }
    double GetEndGap() const { return m_endGap; }
    // The sum of the pieces' widths, at least 1.
    int32_t GetTotalLength() const { return m_totalLength; }

    // ---- Pieces
    // Every piece over its measure's width, the first from the start chord's x and the last to the end
    // chord's x, the running lengths, the total length and the gaps.
    void UpdatePieceExtents() override;

    // ---- Record
    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
    const CLongChunkData* HeadLink(const CNoteChunk* note, int side) const override;
    void SetHeadLink(CNoteChunk* note, bool linked, bool incoming) override;
    int32_t PendingHeadLinkId(const CNoteChunk* note, bool incoming) const override;
    // The heads' MIDI notes leave and join the playback group with them.
    void OnNoteChanged(CNoteChunk* former, CNoteChunk* note) override;
    uint32_t DeleteLabel() const override { return kLabelDeleteGlissando; }

private:
    double m_startGap = 0;
    double m_endGap = 0;
    int32_t m_totalLength = 1;
};

// Creates a glissando from the start head to the end head in the start head's staff and rebuilds its pieces.
// With a transaction that keeps a history the creation and both associations are recorded (the caller opens
// the group); without one the glissando is made at once with an id from the staff's counter. The new
// glissando, or null when a head is missing, has no measure, or already has a glissando on that side.
CGlissChunkData* CreateGlissando(COperationTransaction* transaction, CNoteChunk* startNote,
                                 CNoteChunk* endNote);
