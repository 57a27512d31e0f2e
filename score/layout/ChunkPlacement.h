#pragma once

#include <cstdint>

class CChunk;
class CChunkPlacementPool;
class COperationTransaction;
class CStaffLine;

// What names a handle across rebuilds of a staff line's handle list: the symbol's id, the handle's kind and
// its point number.
struct tagHandleKey {
    int32_t symbolId = 0;
    int32_t kind = 0;
    int32_t point = 0;
    bool operator==(const tagHandleKey&) const = default;
};

// One drag handle of a symbol on a staff line: a point the user grabs in the Nudge tool mode to move or
// reshape the symbol. Records live only inside the score's CChunkPlacementPool and are named by their index
// there.
//
// The handle's key (the symbol's id, kind, point) survives a rebuild of the staff line's handle list. Two
// handles of one symbol may be linked (a slur end and its shape point): links are symmetric, so either both
// records name each other or neither does.
class CChunkPlacement {
public:
    // Point numbers by symbol, as the chunks choose them (the chunk's edit action dispatches on them).
    static constexpr int32_t kPointClef = 1;
    static constexpr int32_t kPointBarline = 2;
    static constexpr int32_t kPointBarlineAlternate = 4;
    static constexpr int32_t kPointStemEnd = 5;
    static constexpr int32_t kPointNoteHead = 6;
    static constexpr int32_t kPointPositioned = 7;
    static constexpr int32_t kPointLyricBaseline = 8;

    // Flags: the pointer's y may be taken on a neighbouring staff; the horizontal value handed to the edit
    // action is measured along the whole staff line instead of inside one measure.
    static constexpr int32_t kFlagCrossStaff = 0x1;
    static constexpr int32_t kFlagLineX = 0x2;

    // Binds a record just taken from its pool: pool and index stored, staff line null, no partner, flags 0.
    void Init(CChunkPlacementPool* pool, int32_t index);
    // Marks the record free (its pool gives the index back).
    void ClearPool() { m_pool = nullptr; }

    // Stores the handle's place (x in layout units from the staff line's left edge, y as a fine position
    // code), its kind, the symbol it belongs to and the point of the symbol it stands for; flags are set
    // afterwards. A chunk that is not null records the handle (CChunk::AttachPlacement).
    void Set(int32_t x, int32_t y, int32_t kind, CChunk* chunk, int32_t point);
    // Detaches the record from its chunk (CChunk::DetachPlacement without release) and from its staff line
    // (which drops the index from its handle list), and unlinks its partner. The pool takes the index back on
    // its own Release.
    void Unlink();

    // The handle's key; the symbol id is 0 without a chunk.
    tagHandleKey GetKey() const;
    // Whether the chunk is selected for editing; false without a chunk.
    bool IsSelectedForEdit() const;
    // Highlights the symbols associated with a spanning-symbol piece (the chords of a slur, ...); nothing for
    // other chunks.
    void HighlightSymbol();
    // Moves the symbol so that this handle comes to x (layout units on the painter's canvas, the frame of the
    // staff line's left x) and y (a fine position code): the chunk's HandleEditAction gets the x inside the
    // chunk's measure (or along the line with kFlagLineX) and records the change in the transaction. Nothing
    // moves when the record has no chunk or staff line, or when x lies in no measure of the line.
    void MoveTo(int32_t x, int32_t y, COperationTransaction* transaction);
    // MoveTo the handle's own place moved by (dx, dy).
    void MoveBy(int32_t dx, int32_t dy, COperationTransaction* transaction);
    // A drag step to (x, y): a handle of a symbol selected for editing moves every selected handle of the
    // same point number on its staff line by the same amount; any other handle moves only its own symbol.
    void Drag(int32_t x, int32_t y, COperationTransaction* transaction);

    CChunkPlacementPool* GetPool() const { return m_pool; }
    int32_t GetIndex() const { return m_index; }

    CStaffLine* GetStaffLine() const { return m_staffLine; }
    void SetStaffLine(CStaffLine* staffLine) { m_staffLine = staffLine; }
    CChunk* GetChunk() const { return m_chunk; }
    int32_t GetPoint() const { return m_point; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    // The grab offset that the edit action subtracts from the pointer's x (the indent of a spanning-symbol
    // handle).
    int32_t GetExtra() const { return m_extra; }
    void SetExtra(int32_t extra) { m_extra = extra; }
    int32_t GetDeviceX() const { return m_deviceX; }
    int32_t GetDeviceY() const { return m_deviceY; }
    // Where the painter last drew the handle, in view pixels.
    void SetDevicePoint(int32_t x, int32_t y) {
        m_deviceX = x;
        m_deviceY = y;
    }

    // Index of the partner record in the same pool, -1 for none.
    int32_t GetLinkedIndex() const { return m_linked; }
    // The partner record, or null when there is none.
    CChunkPlacement* GetLinked() const;
    // Links this record and record `other` of the same pool. Former partners of either side are unlinked; a
    // record already linked to `other` is left alone. An index that names no taken record of the pool, or
    // this record itself, links nothing.
    void LinkTo(int32_t other);

private:
    // One step of LinkTo: makes this record name `target`, unlinking its former partner.
    bool NameAsPartner(int32_t target);

    CChunkPlacementPool* m_pool = nullptr;
    int32_t m_index = -1;
    CStaffLine* m_staffLine = nullptr;
    CChunk* m_chunk = nullptr;
    int32_t m_point = 0;
    int32_t m_kind = 0;
    int32_t m_linked = -1;
    // Layout units (1/9144 inch) from the staff line's left edge.
    int32_t m_x = 0;
    // Fine position code: the staff position word shifted left by 8, a fraction of a step in the low byte.
    int32_t m_y = 0;
    int32_t m_flags = 0;
    int32_t m_extra = 0;
    int32_t m_deviceX = 0;
    int32_t m_deviceY = 0;
};
