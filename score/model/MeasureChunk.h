#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/RemovedObjectList.h"

class CChunkHitRectPool;
class CMeasure;
class CStaff;
class IPropertiesOwner;

// What a paste records: the id of each source object and the copy made of it in the target.
using PasteMap = CPasteAssociationsMap;

// A symbol placed directly in a measure. The measure owns it in its chunk list, which is kept sorted by the
// horizontal position fraction: 0 is the start and 0x8000 the end of the measure's content width (a symbol of
// the first measure of a line may hold a negative value, one of the last a value above 0x8000).
//
// Record body (after the record header): u32 id of the owning measure (0 without one), i32 position, then the
// fields of the derived class. The measure id travels in row 0 of the pending-reference table until the load
// resolves it.
class CMeasureChunk : public CChunk {
public:
    // The end of a measure's content width as a position fraction.
    static constexpr int32_t kPositionEnd = 0x8000;

    CMeasureChunk(uint32_t tag, int32_t id) : CChunk(tag, id) {}
    ~CMeasureChunk() override = default;

    // The measure whose list holds the chunk; null while the chunk is detached.
    CMeasure* GetMeasure() const { return m_measure; }
    // The measure's staff, or null without a measure.
    CStaff* GetStaff() const;
    int32_t GetPosition() const { return m_position; }

    // True for pieces of spanning symbols.
    virtual bool IsLongChunk() const { return false; }
    // True for chunks that are made again from other objects and never written: the pieces of spanning
    // symbols and the visitors that pedal marks, pedal-line steps and cross-staff events keep in other
    // staves. A measure's record leaves them out of its chunk list as well, so that every id it lists names a
    // record of the file.
    virtual bool IsDerived() const { return IsLongChunk(); }
    // True for the pieces of trills, tremolos, pedal lines, slurs, ossias, glissandi, hairpins, accelerandos
    // and crescendos (tags 'tri~', 'tre~', 'ped~', 'slu~', 'oss~', 'gli~', 'dyn~', 'acc~', 'cre~').
    virtual bool IsFreeLongPiece() const;
    // Clears the highlight of the chunk (containers also of their children).
    virtual void ClearHighlightDeep() { ClearHighlight(); }
    // A symbol's custom text; the base keeps none.
    virtual void SetUncommonName(const std::string& /*text*/) {}
    virtual std::string GetUncommonName() const { return {}; }

    // Links the chunk to the measure and has the measure take it into its list. False (and nothing changes)
    // when the measure is null or already the chunk's. A chunk still held by another measure leaves that
    // measure first, so no two measures ever hold it.
    virtual bool AttachToMeasure(CMeasure* measure);
    // Takes the chunk out of the measure: the link is cleared and the measure drops the chunk from its list,
    // appends its address to the removed-object list when one is given and destroys it when destroy is set
    // (the caller owns it otherwise). False when the measure is not the chunk's.
    virtual bool DetachFromMeasure(CMeasure* measure, bool destroy, RemovedObjectList* removedList);
    // Creates the chunk's hit records on a staff line from the pool (x offset of the measure on the line,
    // size unit of the staff) and appends their indices to the list; the symbol classes provide it.
    virtual void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                               std::vector<int32_t>& hitRects);
    // ChangeMeasureWithUndo, then SetPositionWithUndo.
    virtual void MoveToMeasureWithUndo(COperationTransaction* transaction, CMeasure* measure,
                                       int32_t position);
    // With a transaction that keeps a history records the move (successive drags fold into one operation);
    // otherwise stores the position directly and has the measure re-sort its chunks.
    virtual void SetPositionWithUndo(COperationTransaction* transaction, int32_t position);
    // Whether the position is acceptable for the symbol; when not, an acceptable one is written to adjusted.
    // Every position is acceptable here.
    virtual bool CheckPosition(int32_t position, int32_t& adjusted) const;
    // Records moving the chunk into another measure (nothing when it is the chunk's own).
    virtual void ChangeMeasureWithUndo(COperationTransaction* transaction, CMeasure* measure);
    // The vertical position word of positioned symbols; 0 here.
    virtual int32_t GetPitch() const { return 0; }
    virtual void SetPitchWithUndo(COperationTransaction* transaction, int32_t pitch);
    // Brings this chunk and the other to one position both accept (see the implementation); true when a move
    // was made.
    virtual bool AlignPositionWith(COperationTransaction* transaction, CMeasureChunk* other);
    // Stores the position fraction only: no undo, and the measure's list is not re-sorted.
    virtual void SetMeasurePosition(int32_t position) { m_position = position; }
    // Refreshes owned children; nothing here (a vertical event updates its voice chunks).
    virtual void UpdateChildren() {}
    // Whether the chunk (or, in containers, a child with that tag; 0 any tag) is selected.
    virtual bool HasSelection(uint32_t tag) const;
    // The settings store of the document that owns the measure (through its system), or null.
    virtual IPropertiesOwner* GetDocumentSettings() const;
    // Pastes a copy into the target measure at the own position plus the offset, with undo, and enters the
    // copy under the source id in the paste map; the classes that can be pasted provide it.
    virtual void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                           int32_t reserved, int32_t positionOffset);
    // The chunk's time in its measure, in units of 1/43008 quarter: interpolated between the vertical events
    // around its position (vertical events themselves answer their onset); 0 without a measure.
    virtual int32_t GetTimePosition() const;

    // x on the staff line: the measure's leading width + content width × position / 0x8000, truncated.
    int32_t GetX() const;
    // Sorting key across a part: the index of the measure's system in the high 32 bits, the position in the
    // low 32 bits with its sign carried into the high word.
    int64_t GetSortKey() const;
    // Inside the undo group "Change chunk visibility", records hiding or showing the chunk (directly without
    // a history).
    void SetHiddenWithUndo(COperationTransaction* transaction, bool hidden);
    // Records the replacement of the custom text (directly without a history).
    void SetUncommonNameWithUndo(COperationTransaction* transaction, const std::string& text);

    // The measure id named by the record, row 0 of the pending-reference table (0 before reading).
    int32_t GetOwnerIdRef() const;

    // Overrides of CChunk and CScoreObject.
    void Read(CZudReader& reader) override;
    // Takes an offered measure whose id is the one row 0 names as the measure link. The measure takes the
    // chunk into its list when the chunk is offered to it; an object of another class is ignored.
    void ResolveReference(CScoreObject* object) override;
    // Placement point 1 moves the chunk horizontally inside its measure (clamped to 0..0x8000).
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // With a recording transaction: records showing the chunk, then its deletion (undo brings it back as it
    // was). Without one the chunk leaves its measure and is destroyed at once. True when deleted; false for a
    // chunk without a measure, which is left to whoever holds it.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    bool IsConfinedToMeasure() const override { return true; }
    // Three rows; row 0 holds one id (the measure's), 0 until read.
    void PrepareReferences() override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

protected:
    // Converts a horizontal drag value to a position fraction of the measure: (x − leading width) × 0x8000 /
    // content width, truncated toward zero, in 64 bits and clamped to the 32-bit range. False (nothing to do)
    // without a measure or when the content width is not positive.
    bool PositionFromX(int32_t x, int32_t& position) const;

private:
    // The measure sets and clears the back link as it takes the chunk into its list and drops it.
    friend class CMeasure;

    CMeasure* m_measure = nullptr;
    int32_t m_position = 0;
};
