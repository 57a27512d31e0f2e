#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/RemovedObjectList.h"

class COperationTransaction;
class CChunkHitRectPool;
class CJumpChunk;
class CPart;
class CSystem;
class CSystemLine;

// The barline between two neighbouring systems (bar columns) of a part, shared by them: the system on its
// left holds it as its right barline, the system on its right as its left barline. The part's first barline
// has no left system and its last no right system. The (at most two) systems own it together: a barline
// released by the last system that held it destroys itself.
//
// It carries the barline type, the alternative endings that start or end here, the repeat count, the
// page-layout mark and the number of the measure that follows it (kept by the system manager, not saved).
// It owns the jump symbols attached to it: it saves their records after its own and destroys them with
// itself.
class CBarlineChunk : public CChunk {
public:
    // Barline types.
    enum Type {
        TypeSingle = 1,
        TypeDouble = 2,
        TypeFinal = 3,
        TypeRepeatStart = 4,
        TypeRepeatEnd = 5,
        TypeRepeatBoth = 6,
        TypeDoubleRepeatStart = 7,
        TypeFinalRepeatStart = 8
    };
    // Parameters by index (GetParam, SetParam).
    enum Param { ParamType = 0, ParamHidden = 1, ParamLayoutMark = 2, ParamRepeatCount = 3 };
    // Sides for AttachToSystem.
    enum Side { SideRight = 0, SideLeft = 1 };

    // Type 1, no part.
    explicit CBarlineChunk(int32_t id);
    CBarlineChunk(int32_t id, CPart* part, int32_t type);
    // The systems that still name this barline forget it; its jump symbols are destroyed.
    ~CBarlineChunk() override;

    CSystem* GetLeftSystem() const { return m_leftSystem; }
    CSystem* GetRightSystem() const { return m_rightSystem; }
    CPart* GetPart() const { return m_part; }
    void SetPart(CPart* part) { m_part = part; }

    // SideRight makes the barline the system's right barline (the system becomes its left system), SideLeft
    // its left barline (the system becomes its right system). The system first releases the barline it held
    // on that side, which destroys that barline when no other system holds it.
    void AttachToSystem(CSystem* system, int side);
    // When the system is the barline's left or right system, the barline forgets it and the system forgets
    // the barline. A barline then standing at no system appends its address to removed (when given) and
    // destroys itself, and its jump symbols with it (their addresses appended after its own); the caller must
    // not use it afterwards. True when it was destroyed.
    bool ReleaseFromSystem(CSystem* system, RemovedObjectList* removed);

    // The number of the measure that follows the barline (written by the system manager's renumbering).
    int32_t GetMeasureNumber() const { return m_measureNumber; }
    void SetMeasureNumber(int32_t number) { m_measureNumber = number; }

    int32_t GetType() const { return m_type; }
    // True for the types that start a repeated section (4, 6, 7, 8).
    bool StartsRepeat() const;
    // Bit k - 1 set: alternative ending k starts at this barline.
    int32_t GetEndingMask() const { return m_endingMask; }
    void SetEndingMask(int32_t mask) { m_endingMask = mask; }
    // An alternative ending closes at this barline.
    bool GetEndingEnd() const { return m_endingEnd; }
    // For a barline that closes an ending: the barline where that ending starts (the nearest earlier left
    // barline of a system with an ending mask) goes to `start` and its mask is answered. 0 (and no start)
    // for a barline that closes no ending, or when a barline that itself closes an ending, or the part's
    // start, comes first.
    int32_t FindEndingStart(CBarlineChunk*& start) const;
    void SetEndingEnd(bool end) { m_endingEnd = end; }
    // For a barline where endings start: the nearest later right barline of a system that closes an ending.
    // Null for a barline without a mask, or when a barline with a mask of its own, or the part's end, comes
    // first.
    CBarlineChunk* FindEndingEnd() const;
    // Whether the barline stands at the start of a printed system line of its part's pages, that is, its
    // right system is the line's first column; the line goes to `line` (null when it does not).
    bool GetLineStart(CSystemLine*& line) const;

    // Takes in another barline's values: the masks combined, the larger repeat count, the ending end of
    // either; the other's jump symbols move over to this barline.
    void MergeFrom(CBarlineChunk* other);
    // Gives the target, with undo, this barline's type, ending end and mask, and a copy of each jump symbol.
    // The repeat count and the page-layout mark stay the target's.
    virtual void CopyPropertiesTo(CBarlineChunk* target, COperationTransaction* transaction);
    // Removes the barline by joining its two systems, with undo: its jumps and endings go, its repeat count
    // returns to 2, the left system takes the right one's measures (keepPositions passed on) and both widths,
    // and the right system is deleted. False for a barline without both systems.
    virtual bool DeleteByJoiningSystems(COperationTransaction* transaction, bool keepPositions);
    // Ids for importers, linked when references are resolved; a system id of 0 leaves that entry as it is.
    void SetPendingIds(int32_t partId, int32_t leftSystemId, int32_t rightSystemId);

    // Palette command of the type: 16456 "Barline" .. 16461 "Double Repeat"; the left-repeat kinds after a
    // double or final barline give "Left Repeat".
    uint32_t GetPaletteCommandId() const override;
    // The barline tools of the palette: group deletion of barlines that have both systems (or of the ending
    // marks), insertion of barline, ending and jump tools, paste and properties; never selection.
    // Draws the barline across the staves of its printed system, once: from its record on the system's last
    // staff line unless extra (the force flag) is set. A record marked 0x40 is the line-start copy of a
    // repeat start, drawn as a repeat start after the opening signatures. With it go the measure number
    // (document settings 8241 and 8243) and the ending bracket.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // One drag handle on the staff line's barline record at its x on the top line, unless the record is the
    // line-start barline (0x4) or a repeat copy (0x40). The handle's point is the drag kind: kDragLine for
    // the barline that ends the printed line (record flag 0x8), kDragBoth otherwise.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Drags the barline to x along the staff line, with undo: the printed line first stores its laid-out
    // column widths, the move is limited so that both systems keep a width of at least 1, then by the
    // handle's point kDragLine scales every column of the line, kDragBoth widens the left system and
    // narrows the right one, kDragRight narrows the right system alone. The score's recognised-layout flag
    // (parameter 0) is cleared with undo.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // Drag kinds (the points of the barline's handles).
    static constexpr int32_t kDragLine = 2;
    static constexpr int32_t kDragRight = 3;
    static constexpr int32_t kDragBoth = 4;

    // Parameter 0..3 (type, hidden flag as 0 or 1, page-layout mark, repeat count); 0 for any other index.
    int32_t GetParam(int index) const;
    // Stores a parameter (the hidden flag tested for non-zero); other indices do nothing.
    void SetParam(int index, int32_t value);
    // The undoable setters: with a transaction that keeps a history they record the barline operation,
    // otherwise they store the value at once. The ending setters then fit the type to the ending.
    bool SetParamWithUndo(COperationTransaction* transaction, int index, int32_t value);
    bool SetEndingMaskWithUndo(COperationTransaction* transaction, int32_t mask);
    bool SetEndingEndWithUndo(COperationTransaction* transaction, bool end);

    // Jump symbols, in attach order. AddJump and RemoveJump keep the list only (CJumpChunk::AttachToBarline
    // and DetachFromBarline set the jump's side); a jump is listed once.
    void AddJump(CJumpChunk* jump);
    void RemoveJump(CJumpChunk* jump);
    int32_t GetJumpCount() const { return int32_t(m_jumps.size()); }
    // The jump at the index, or null outside the list.
    CJumpChunk* GetJumpAt(int32_t index) const;
    CJumpChunk* FindJumpById(int32_t id) const;
    // The first jump of the kind, or null; whether there is one.
    CJumpChunk* FindJumpOfKind(int32_t kind) const;
    bool HasJumpOfKind(int32_t kind) const { return FindJumpOfKind(kind) != nullptr; }
    // Sets the entry of every kind present to 1 in a table indexed by jump kind; kinds outside the table are
    // passed over.
    void MarkJumpKinds(std::span<uint8_t> kinds) const;
    // Deletes every jump with undo.
    void DeleteJumpsWithUndo(COperationTransaction* transaction);
    // Builds the hit record of every jump (CJumpChunk::BuildHitRect) for the barline standing at x.
    void BuildJumpHitRects(CChunkHitRectPool& pool, int32_t x, std::vector<int32_t>& hitRects, int32_t unit,
                           bool lineStart, bool lineEnd);
    void ClearHighlightWithJumps();
    // A jump id from an importer, linked when references are resolved.
    void AddPendingJumpId(int32_t id);

    // The jump symbols, then the barline.
    void CollectObjects(std::vector<CScoreObject*>& list) override;
    // The records of the jump symbols.
    void SaveExtraRecords(CZudWriter& writer, bool selectionOnly) override;

    // Record body: type, left and right system ids (0 for none), part id, the jump-symbol ids (u16 count),
    // ending mask, ending end, repeat count (from version 518), page-layout mark, hidden flag.
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    void Read(CZudReader& reader) override;
    // Row 0 the left and right system ids, row 1 the part id, row 2 the jump ids.
    void PrepareReferences() override;
    // Takes the part named in row 1 after loading, and each jump named in row 2 whose own record names this
    // barline and that no other barline took; the systems named in row 0 link themselves.
    void ResolveReference(CScoreObject* object) override;

    // First stream version whose barline records carry the repeat count.
    static constexpr uint16_t kFirstVersionWithRepeatCount = 518;

private:
    // After a change of the ending mask or end: an ending closing here with a mask makes a right repeat, a
    // mask alone a single barline, an ending end alone turns a single or double barline into a final one.
    void AdjustTypeToEnding(COperationTransaction* transaction);

    CSystem* m_leftSystem = nullptr;
    CSystem* m_rightSystem = nullptr;
    CPart* m_part = nullptr;
    int32_t m_measureNumber = 0;
    int32_t m_type = TypeSingle;
    int32_t m_endingMask = 0;
    int32_t m_repeatCount = 2;
    bool m_endingEnd = false;
    int32_t m_layoutMark = 0;
    // Owned: destroyed with the barline.
    std::vector<CJumpChunk*> m_jumps;
};

// The barline type of a barline symbol's kind byte, as recognition and older score files give it: 131 and 146
// double; 132, 133 and 142 final; 134, 136 and 143 start of repeat; 135, 137 and 144 end of repeat; 138, 139,
// 140 and 145 end and start of repeat; any other kind single.
int BarlineTypeOfKind(int kind);
