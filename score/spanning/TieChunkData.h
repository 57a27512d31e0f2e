#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "score/spanning/LongChunkData.h"

class CNoteChunk;
class CStemChunk;

// A tie (tag 'tie-'): joins two note heads of the same pitch so that they sound as one note. A spanning
// symbol without markers, anchored on its two heads: its pieces (CTieChunk, 'tie~') run from the start head's
// measure to the end head's measure. The start head keeps the tie as its outgoing tie and the end head as its
// incoming one. Both sides are always kept in step: a link is only ever set on both or cleared on both.
//
// Record body: the common part of every spanning symbol (u32 staff id, u32 start-marker id and u32
// end-marker id, both 0 since a tie has no markers, u8 hidden), the four arc points (x0, y0 ... x3, y3, i32
// each), u32 start-head id, u32 end-head id, u8 below (0 above, 1 below; any other value reads as 1). 54
// bytes. Fields a short record lacks keep their initial values. A tie that lacks a head writes 0 for it.
//
// Pending references: row 0 the staff id, row 1 the two marker ids, row 2 the start and end head ids.
class CTieChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("tie-");
    static constexpr uint32_t kPieceTag = MakeTag("tie~");
    static constexpr int kNoteRow = kChunkRow;
    static constexpr int kPointCount = 8;
    // Property index of the below flag.
    static constexpr int32_t kPropertyBelow = 1;
    // Undo label of DeleteWithUndo: "Delete tie".
    static constexpr uint32_t kLabelDeleteTie = 44052;
    // A head's height above or below its position, in 1/256 staff steps.
    static constexpr int32_t kHeadOffset = 288;

    // Empty: no heads, below.
    explicit CTieChunkData(int32_t id);
    // The heads still linked lose their link to the tie; the pieces are deleted.
    ~CTieChunkData() override;

    // ---- Heads
    CNoteChunk* GetStartNote() const { return m_startNote; }
    CNoteChunk* GetEndNote() const { return m_endNote; }
    // Both heads are present.
    bool IsComplete() const override { return m_startNote && m_endNote; }
    // Both heads present and on the same position word.
    bool IsSamePitch() const;
    // The associate step: the head becomes the start head when there is none, else the end head. False when
    // the head is refused (see SetNote).
    bool AddNote(CNoteChunk* note);
    // Index 0 sets the start head (its outgoing tie), 1 the end head (its incoming tie); null clears. A head
    // already tied on that side by another tie, or the tie's head on the other side, is refused (false), so
    // no head ever names two ties there. The tie's former head on that side is released.
    bool SetNote(int index, CNoteChunk* note);
    // The deassociate step: clears the start or end head that equals the note, on both sides.
    void RemoveNote(CNoteChunk* note);
    // Whether the note is this tie's start or end head, or (direction 0 or -1) a head before it along the
    // chain of incoming ties, or (direction 0 or 1) a head after it along the outgoing ties. A chain that
    // loops back on itself ends where it would repeat a tie.
    bool ChainContains(const CNoteChunk* note, int direction) const;

    // ---- Values
    // The tie lies below its heads and bends downward (1), or above and upward (0).
    uint8_t GetBelow() const { return m_below; }
    void SetBelow(bool below) { m_below = below ? 1 : 0; }
    // Index 1 the below flag (any non-zero value sets 1); the common properties otherwise.
    int32_t GetProperty(int32_t index) const override;
    void SetProperty(int32_t index, int32_t value) override;
    // Hidden when hidden itself, when a head is missing or when either head is hidden.
    bool IsHidden() const override;
    // The start head's voice (its chord's); -1 without a start head.
    int32_t GetVoice() const override;
    // In the selection when both heads are present and both are in the selection.
    bool IsInSelection() const override;
    const std::array<int32_t, kPointCount>& GetPoints() const { return m_points; }
    void SetPoints(const std::array<int32_t, kPointCount>& points) { m_points = points; }
    // The gaps between the heads and the curve, as factors of the staff size (set by ComputeShape).
    double GetStartGap() const { return m_startGap; }
    double GetEndGap() const { return m_endGap; }

    // ---- Shape
    // The height of the curve's control points for a staff size and a length: 48 for a length below one
    // staff size, 128 below four, 768 above sixteen, 512 above eight, else 256; negative below.
    int32_t CurveHeight(int32_t staffSize, int32_t length) const;
    // The gaps from the heads' sides, the end heights from the heads' positions and the control points from
    // the tie's length (point 3's x). Nothing without both heads.
    void ComputeShape();

    // ---- Pieces
    // One piece per measure from the start head's measure to the end head's measure; without both heads in
    // chords every piece goes.
    void RebuildPieces() override;
    // Every piece over its measure's width, the first from the start chord's x and the last to the end
    // chord's x, the running lengths, point 3's x the total length (at least 1), then the shape.
    void UpdatePieceExtents() override;

    // ---- Editing
    // A tie without markers: neither is ever attached.
    void AttachEnd(CLongChunkEnd* /*marker*/) override {}
    void DetachEnd(CLongChunkEnd* /*marker*/) override {}
    // Inside the undo group "Delete tie": with a history first the below flag and the hidden flag are
    // recorded so that undo restores them, then the end head and the start head are released and the tie is
    // deleted; without one the same happens at once. The tie is destroyed by the call.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // A tie that lacks a head leaves its staff and is destroyed (no undo); true then. False with both heads
    // or when no staff holds it.
    bool RemoveIfEmpty(COperationTransaction* transaction) override;
    // Nothing without both heads. When both heads' measures lie in one staff other than the tie's, the tie
    // moves there (COpLongChunkChangeStaff); when they lie in different staves the tie is deleted.
    void MoveToEndsStaff(COperationTransaction* transaction) override;
    // A new empty tie in the target staff (none on a tablature staff); the copies of the start head and then
    // the end head, where the paste map holds them, are associated in that order. The below flag and the
    // points are not copied: the shape comes back with the layout.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;

    // ---- Record
    // Older readers name the heads by id (start or end), to be resolved like a loaded record.
    void SetPendingNoteId(bool start, int32_t id);
    int32_t GetPendingNoteId(bool start) const;
    // Links the head on the side it is offered for (start or end) when the tie's record names it there, the
    // head's record names this tie on the matching side, the tie does not start and end on one head, and
    // neither side is taken by another object. Called by the tie and by the head as each resolves the other,
    // so the order of resolution does not matter.
    void ResolveNote(CNoteChunk* note, bool start);
    // Three rows: the staff, the two markers, the two heads.
    void PrepareReferences() override;
    void Read(CZudReader& reader) override;
    // The common resolution, then the heads the record names (see ResolveNote).
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    // The chord of a head, null without one.
    static CStemChunk* ChordOf(const CNoteChunk* note);

    CNoteChunk* m_startNote = nullptr;
    CNoteChunk* m_endNote = nullptr;
    uint8_t m_below = 1;
    double m_startGap = 0;
    double m_endGap = 0;
    std::array<int32_t, kPointCount> m_points{};
};

// Whether a new tie may join the two heads: two different heads, the start one without an outgoing tie and
// the end one without an incoming tie, on the same position word. A tie joins one pitch (the later heads of
// a chain sound the first head's pitch, whatever accidental they show), and moving one tied head moves the
// others to its word: heads on two words would be forced together by the next edit.
bool CanTieHeads(const CNoteChunk* startNote, const CNoteChunk* endNote);

// Creates a tie from the start head to the end head in the start head's staff and rebuilds its pieces. With
// a transaction that keeps a history the creation and both associations are recorded (the caller opens the
// group); without one the tie is made at once with an id from the staff's counter. The new tie, or null, with
// nothing changed, when the start head has no measure or CanTieHeads refuses the pair.
CTieChunkData* CreateTie(COperationTransaction* transaction, CNoteChunk* startNote, CNoteChunk* endNote);
