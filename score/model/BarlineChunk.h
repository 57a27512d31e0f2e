#pragma once

#include <cstdint>

#include "score/model/Chunk.h"
#include "score/model/RemovedObjectList.h"

class COperationTransaction;
class CPart;
class CSystem;

// The barline between two neighbouring systems (bar columns) of a part, shared by them: the system on its
// left holds it as its right barline, the system on its right as its left barline. The part's first barline
// has no left system and its last no right system. The (at most two) systems own it together: a barline
// released by the last system that held it destroys itself.
//
// It carries the barline type, the alternative endings that start or end here, the repeat count, the
// page-layout mark and the number of the measure that follows it (kept by the system manager, not saved).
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
    // The systems that still name this barline forget it.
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
    // destroys itself; the caller must not use it afterwards. True when it was destroyed.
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
    void SetEndingEnd(bool end) { m_endingEnd = end; }

    // Parameter 0..3 (type, hidden flag as 0 or 1, page-layout mark, repeat count); 0 for any other index.
    int32_t GetParam(int index) const;
    // Stores a parameter (the hidden flag tested for non-zero); other indices do nothing.
    void SetParam(int index, int32_t value);
    // The undoable setters: with a transaction that keeps a history they record the barline operation,
    // otherwise they store the value at once. The ending setters then fit the type to the ending.
    bool SetParamWithUndo(COperationTransaction* transaction, int index, int32_t value);
    bool SetEndingMaskWithUndo(COperationTransaction* transaction, int32_t mask);
    bool SetEndingEndWithUndo(COperationTransaction* transaction, bool end);

    // Record body: type, left and right system ids (0 for none), part id, the jump-symbol ids (u16 count),
    // ending mask, ending end, repeat count (from version 518), page-layout mark, hidden flag.
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    void Read(CZudReader& reader) override;
    // Row 0 the left and right system ids, row 1 the part id, row 2 the jump ids.
    void PrepareReferences() override;
    // Takes the part named in row 1 after loading; the systems named in row 0 link themselves.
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
};
