#pragma once

#include <cstdint>
#include <memory>

#include "score/spanning/LongChunkData.h"

class CNoteChunk;
class CStemChunk;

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
class CGlissChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("gli-");
    static constexpr uint32_t kPieceTag = MakeTag("gli~");
    static constexpr int kNoteRow = kChunkRow;
    // Undo label of DeleteWithUndo: "Delete glissando".
    static constexpr uint32_t kLabelDeleteGlissando = 44080;

    explicit CGlissChunkData(int32_t id);
    // The heads still linked lose their link to the glissando; the pieces are deleted.
    ~CGlissChunkData() override;

    // ---- Heads
    CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() const { return m_endNote; }
    bool IsComplete() const override { return m_startNote && m_endNote; }
    // The associate step: the head becomes the start head when there is none, else the end head. False when
    // the head is refused (see SetNote).
    bool AddNote(CNoteChunk* note);
    // Index 0 sets the start head (its outgoing glissando), 1 the end head (its incoming one); null clears.
    // A head that already has another glissando on that side, or the glissando's head on the other side, is
    // refused (false). The former head on that side is released.
    bool SetNote(int index, CNoteChunk* note);
    // The deassociate step: clears the start or end head that equals the note, on both sides.
    void RemoveNote(CNoteChunk* note);
    // The playback group's members become the MIDI notes of the start and end heads.
    void UpdatePlayback() override;

    // ---- Values
    // A glissando has no voice of its own.
    int32_t GetVoice() const override { return -1; }
    // In the selection when both heads are present and both are in the selection.
    bool IsInSelection() const override;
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
    // One piece per measure from the start head's measure to the end head's measure; without both heads in
    // chords every piece goes.
    void RebuildPieces() override;
    // Every piece over its measure's width, the first from the start chord's x and the last to the end
    // chord's x, the running lengths, the total length and the gaps.
    void UpdatePieceExtents() override;

    // ---- Editing
    void AttachEnd(CLongChunkEnd* /*marker*/) override {}
    void DetachEnd(CLongChunkEnd* /*marker*/) override {}
    // Inside the undo group "Delete glissando": the end head and then the start head are released and the
    // glissando is deleted, recorded when the transaction keeps a history. The glissando is destroyed.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // A glissando that lacks a head leaves its staff and is destroyed (no undo); true then.
    bool RemoveIfEmpty(COperationTransaction* transaction) override;
    // Nothing without both heads. When both heads' measures lie in one staff other than the glissando's, it
    // moves there (COpLongChunkChangeStaff); when they lie in different staves it is deleted.
    void MoveToEndsStaff(COperationTransaction* transaction) override;
    // A new empty glissando in the target staff; the copies of the start head and then the end head, where
    // the paste map holds them, are associated in that order, so the first found becomes the start head.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;

    // ---- Record
    void SetPendingNoteId(bool start, int32_t id);
    int32_t GetPendingNoteId(bool start) const;
    // Links the head on the side it is offered for when the glissando's record names it there, the head's
    // record names this glissando on the matching side, the glissando does not start and end on one head,
    // and the side is still free. Called by both sides as each resolves the other.
    void ResolveNote(CNoteChunk* note, bool start);
    void PrepareReferences() override;
    void Read(CZudReader& reader) override;
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    static CStemChunk* ChordOf(const CNoteChunk* note);

    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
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
