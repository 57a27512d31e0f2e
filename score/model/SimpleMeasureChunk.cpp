/*
 * Gives small positioned symbols their shared life cycle: insertion, hit area, tool matching,
 * deletion, pasting and the kind field of the record. Pasting creates its copy through
 * InsertSimpleMeasureChunk, so both take a new id from the transaction. Insertion and deletion
 * branch on IsRecording: with a history they add operations to the transaction, without one they
 * act on the measure directly.
 */
#include "score/model/SimpleMeasureChunk.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkSimplePosPitch.h"
#include "score/undo/OpSimpleMeasureChunkDel.h"
#include "score/undo/OpSimpleMeasureChunkIns.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;
constexpr uint32_t kExtraMatchAll = 0x1;
// One staff step in the packed vertical position.
constexpr int64_t kStepUnits = 256;

} // namespace

void CSimpleMeasureChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                        std::vector<int32_t>& hitRects) {
    // The sums are formed in 64 bits and clamped only when stored, so extreme positions stop at
    // the int32 limits instead of wrapping.
    const int64_t x = int64_t(GetX()) + xOffset;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    // Without a record no index is appended, so the caller's list gains only areas that were
    // filled in.
    if (!record)
        return;
    const int64_t word = GetPitch();
    // With x 100, unit 10 and width 2 the box runs from 95 to 120; extents of 1 reach 256 units to
    // either side of the word.
    record->Set(this, ClampToInt32(x - sizeUnit / 2), ClampToInt32(word - kStepUnits * GetExtentBelow()),
                ClampToInt32(x + int64_t(m_width) * sizeUnit),
                ClampToInt32(word + kStepUnits * GetExtentAbove()), ClampToInt32(x));
    hitRects.push_back(index);
}

bool CSimpleMeasureChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    if (!GetMeasure())
        return false;
    // The direct path destroys this object, so no member may be used after the call.
    if (!IsRecording(transaction))
        return DeleteSimpleMeasureChunk(this);
    transaction->Begin(kLabelDeleteSymbol);
    // Undoing the deletion re-creates the symbol from tag, kind, id and position; the word and the shown
    // state recorded first come back with it.
    transaction->Add(std::make_unique<COpMeasureChunkSimplePosPitch>(this, GetPitch()));
    SetHiddenWithUndo(transaction, false);
    // The derived class adds its values here, inside the group and ahead of the deletion, while
    // the symbol still stands in its measure.
    RecordValuesForUndo(transaction);
    const bool deleted = transaction->Add(std::make_unique<COpSimpleMeasureChunkDel>(this));
    transaction->End();
    return deleted;
}

CSimpleMeasureChunk* CSimpleMeasureChunk::PasteSimpleCopy(CMeasure* target,
                                                          COperationTransaction* transaction,
                                                          PasteMap& pasteMap, int32_t positionOffset) {
    if (!target || !transaction)
        return nullptr;
    const int32_t position = ClampToInt32(int64_t(GetPosition()) + positionOffset);
    CSimpleMeasureChunk* copy = InsertSimpleMeasureChunk(transaction, target, GetTag(), m_kind, position);
    if (!copy)
        return nullptr;
    pasteMap.Associate(GetId(), copy);
    // The insertion takes no position word, so the copy receives it as a separate undoable step.
    copy->SetPitchWithUndo(transaction, GetPitch());
    return copy;
}

void CSimpleMeasureChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                    int32_t reserved, int32_t positionOffset) {
    (void)reserved;
    PasteSimpleCopy(target, transaction, pasteMap, positionOffset);
}

void CSimpleMeasureChunk::Read(CZudReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    // The two bytes are consumed even when the class ignores them, because the derived class's
    // fields follow; m_kind then keeps its earlier value.
    if (ReadsKind())
        reader.ReadBE(m_kind, 2);
    else if (reader.FieldFits(2))
        reader.ReadU16();
}

void CSimpleMeasureChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureSimplePosChunk::WriteBody(writer, selectionOnly);
    // Only the low 16 bits are stored: a kind of -1 is written as 0xFFFF and reads back as 65535.
    writer.WriteU16(uint16_t(m_kind));
}

bool CSimpleMeasureChunk::MatchesSimpleCommand(uint32_t mode, uint32_t command, uint32_t extra, bool ownTool,
                                               bool properties, bool insertOwnTool, bool insertWithoutTool) {
    if (extra & kExtraMatchAll)
        return true;
    if ((mode & kModeDeleteGroup) && (command == 0 || ownTool))
        return true;
    if (mode & kModeSelect)
        return true;
    if (properties && (mode & kModeProperties))
        return true;
    // The mode bits are tested one by one, so a mode that failed above can still match through its
    // insertion bit.
    if (!(mode & kModeInsert))
        return false;
    if (insertOwnTool && ownTool)
        return true;
    // A tool that got this far does not match. Without a tool, mode 0x10010 matches through the
    // any-symbol bit, while mode 0x10 depends on insertWithoutTool.
    if (command != 0)
        return false;
    return insertWithoutTool || (mode & kModeInsertAny);
}

// The two bytes C3 A9 of "é" count as one character: C3 starts it, and A9 masked with 0xC0 gives
// 0x80 and is skipped.
int32_t CSimpleMeasureChunk::CountTextCharacters(const std::string& text) {
    // Every byte that does not continue a multi-byte sequence starts a character.
    const auto count = std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return int32_t(std::min<std::ptrdiff_t>(count, std::numeric_limits<int32_t>::max()));
}

CSimpleMeasureChunk* InsertSimpleMeasureChunk(COperationTransaction* transaction, CMeasure* measure,
                                              uint32_t tag, int32_t kind, int32_t position) {
    if (!transaction || !measure)
        return nullptr;
    // The id is drawn first because the lookup at the end finds the new symbol by it, whichever
    // path created it.
    const int32_t id = transaction->NewObjectId();
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpSimpleMeasureChunkIns>(measure, tag, kind, id, position));
    else
        CreateSimpleMeasureChunk(measure, tag, kind, id, position);
    return dynamic_cast<CSimpleMeasureChunk*>(measure->FindChunkById(id));
}
