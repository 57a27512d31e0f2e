#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "score/spanning/TwoNoteChunkData.h"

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
class CTieChunkData : public CTwoNoteChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("tie-");
    static constexpr uint32_t kPieceTag = MakeTag("tie~");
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
    // Both heads present and on the same position word.
    bool IsSamePitch() const;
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
    // Every piece over its measure's width, the first from the start chord's x and the last to the end
    // chord's x, the running lengths, point 3's x the total length (at least 1), then the shape.
    void UpdatePieceExtents() override;

    // ---- Editing
    // As for every symbol on two heads (the below flag and the points are not copied), but none on a
    // tablature staff.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;

    // ---- Record
    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
    const CLongChunkData* HeadLink(const CNoteChunk* note, int side) const override;
    void SetHeadLink(CNoteChunk* note, bool linked, bool incoming) override;
    int32_t PendingHeadLinkId(const CNoteChunk* note, bool incoming) const override;
    uint32_t DeleteLabel() const override { return kLabelDeleteTie; }
    // The below flag, so that undoing the deletion restores it.
    void RecordValuesForDelete(COperationTransaction* transaction) override;

private:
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
