#pragma once

#include <cstdint>

#include "score/spanning/LongChunkData.h"

class CNoteChunk;
class CStemChunk;

// Base of the spanning symbols without markers that are anchored on two note heads (ties, glissandi): the
// start head keeps the symbol as its outgoing one (side 1), the end head as its incoming one (side 0), and a
// link is only ever set or cleared on both sides at once. The pieces run from the start head's measure to the
// end head's measure.
//
// The record of such a symbol holds the two head ids after the common part (and whatever the kind writes
// first); pending references: row 0 the staff id, row 1 the two marker ids, row 2 the start and end head ids.
//
// A derived kind names the head's link to it (HeadLink, SetHeadLink, PendingHeadLinkId) and releases both
// heads in its own destructor (ReleaseNotes), while those calls still reach it.
class CTwoNoteChunkData : public CLongChunkData {
public:
    static constexpr int kNoteRow = kChunkRow;

    // ---- Heads
    CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() const { return m_endNote; }
    // Both heads are present.
    bool IsComplete() const override { return m_startNote && m_endNote; }
    // The associate step: the head becomes the start head when there is none, else the end head. False when
    // the head is refused (see SetNote).
    bool AddNote(CNoteChunk* note);
    // Index 0 sets the start head (its outgoing link), 1 the end head (its incoming link); null clears. A
    // head that already has another symbol of this kind on that side, or the symbol's head on the other side,
    // is refused (false). The former head on that side is released.
    bool SetNote(int index, CNoteChunk* note);
    // The deassociate step: clears the start or end head that equals the note, on both sides.
    void RemoveNote(CNoteChunk* note);

    // ---- Values
    // In the selection when both heads are present and both are in the selection.
    bool IsInSelection() const override;

    // ---- Pieces
    // One piece per measure from the start head's measure to the end head's measure; without both heads in
    // chords every piece goes. Then the extents.
    void RebuildPieces() override;

    // ---- Editing
    // A symbol without markers: neither is ever attached.
    void AttachEnd(CLongChunkEnd* /*marker*/) override {}
    void DetachEnd(CLongChunkEnd* /*marker*/) override {}
    // Inside the kind's undo group (DeleteLabel): with a history first the kind's own values
    // (RecordValuesForDelete) and the hidden flag are recorded so that undo restores them, then the end head
    // and the start head are released and the symbol is deleted; without one the same happens at once. The
    // symbol is destroyed by the call.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // A symbol that lacks a head leaves its staff and is destroyed (no undo); true then. False with both
    // heads or when no staff holds it.
    bool RemoveIfEmpty(COperationTransaction* transaction) override;
    // Nothing without both heads. When both heads' measures lie in one staff other than the symbol's, it
    // moves there (COpLongChunkChangeStaff); when they lie in different staves it is deleted.
    void MoveToEndsStaff(COperationTransaction* transaction) override;
    // A new empty symbol of the kind in the target staff; the copies of the start head and then the end head,
    // where the paste map holds them, are associated in that order, so the first found becomes the start
    // head. The kind's own values are not copied: the shape comes back with the layout.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;

    // ---- Record
    // Older readers name the heads by id (start or end), to be resolved like a loaded record.
    void SetPendingNoteId(bool start, int32_t id);
    int32_t GetPendingNoteId(bool start) const;
    // Links the head on the side it is offered for (start or end) when the symbol's record names it there,
    // the head's record names this symbol on the matching side, the symbol does not start and end on one
    // head, and the side is still free. Called by the symbol and by the head as each resolves the other, so
    // the order of resolution does not matter.
    void ResolveNote(CNoteChunk* note, bool start);
    // Three rows: the staff, the two markers, the two heads.
    void PrepareReferences() override;
    // The common resolution, then the heads the record names (see ResolveNote).
    void ResolveReference(CScoreObject* object) override;

    // ---- Creation
    // The staff of a head's measure, null without one.
    static CStaff* StaffOf(const CNoteChunk* note);
    // Creates the symbol of the tag in the staff and gives it the start and the end head (the caller checked
    // them). With a transaction that keeps a history the creation and both associations are recorded;
    // without one the symbol is made at once, with an id from the staff's counter when there is no
    // transaction, and its pieces are built. The new symbol or null.
    static CTwoNoteChunkData* CreateOnNotes(COperationTransaction* transaction, CStaff* staff, uint32_t tag,
                                            CNoteChunk* startNote, CNoteChunk* endNote);

protected:
    CTwoNoteChunkData(uint32_t tag, int32_t id);

    // The head's link of this kind on a side (0 incoming, 1 outgoing), null when none.
    virtual const CLongChunkData* HeadLink(const CNoteChunk* note, int side) const = 0;
    // Sets (linked) or clears the head's incoming or outgoing link to this symbol.
    virtual void SetHeadLink(CNoteChunk* note, bool linked, bool incoming) = 0;
    // The id of the symbol the head's record names as its incoming or outgoing link of this kind.
    virtual int32_t PendingHeadLinkId(const CNoteChunk* note, bool incoming) const = 0;
    // Called by SetNote after the heads' links changed: the former head (or null) and the new one (or null).
    virtual void OnNoteChanged(CNoteChunk* /*former*/, CNoteChunk* /*note*/) {}
    // The undo label of DeleteWithUndo.
    virtual uint32_t DeleteLabel() const = 0;
    // With a history, before the heads are released: records the kind's own values so that undoing the
    // deletion gives them back to the bare symbol it re-creates. Nothing here.
    virtual void RecordValuesForDelete(COperationTransaction* /*transaction*/) {}

    // For the derived destructor: the end head and then the start head are released.
    void ReleaseNotes();
    // Every piece over its measure's width, the first from the start chord's x and the last to the end
    // chord's x, and the running lengths; the sum of the pieces' lengths.
    int32_t SetPieceExtentsAtNotes();
    // The two head ids as the record holds them (read into the pending references, written from the links).
    void ReadNoteIds(CZudReader& reader);
    void WriteNoteIds(CZudWriter& writer) const;

    // The chord of a head, null without one.
    static CStemChunk* ChordOf(const CNoteChunk* note);

private:
    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
};
