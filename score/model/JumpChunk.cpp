/*
 * Keeps a jump symbol tied to its barline and carries it through layout, editing, undo and
 * storage. The kind selects a row in one table that supplies text, drawn form and palette command.
 * The WithUndo methods add an operation to a recording transaction and otherwise act on the object
 * directly. A load only notes a pending barline id; the real link, held both here and in the
 * barline's list, is made by AttachToBarline and undone by DetachFromBarline or the destructor.
 */
#include "score/model/JumpChunk.h"

#include <algorithm>
#include <memory>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/BarlineChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/undo/OpHideJumpSymbol.h"
#include "score/undo/OpJumpSymbolDel.h"
#include "score/undo/OpJumpSymbolIns.h"
#include "score/undo/OpJumpSymbolPos.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Undo labels.
constexpr uint32_t kLabelChangeVisibility = 44115;
constexpr uint32_t kLabelInsertJump = 44083;
constexpr uint32_t kLabelDeleteJump = 44084;

// Tool modes.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeInsertAny = 0x10000;

// The handle kind of positioned symbols.
constexpr int32_t kHandleKind = 3;

// A row's place in the table decides which kind it describes, and records store the kind, so rows
// cannot be moved or dropped without changing the meaning of saved jumps.
struct tagJumpKindEntry {
    std::string_view text;
    CJumpChunk::DrawnForm form;
    uint32_t command;
};

// Kinds 1..12 in order.
constexpr tagJumpKindEntry kKinds[] = {
    {"d.c. al coda", CJumpChunk::FormText, CJumpChunk::kCommandDaCapoAlCoda},
    {"d.s. al coda", CJumpChunk::FormText, CJumpChunk::kCommandDalSegnoAlCoda},
    {"d.c. al fine", CJumpChunk::FormText, CJumpChunk::kCommandDaCapoAlFine},
    {"d.c. al segno", CJumpChunk::FormText, CJumpChunk::kCommandDaCapoAlSegno},
    {"Fine", CJumpChunk::FormText, CJumpChunk::kCommandFine},
    {"", CJumpChunk::FormSegnoSign, CJumpChunk::kCommandSegno},
    {"d.s. al fine", CJumpChunk::FormText, CJumpChunk::kCommandDalSegnoAlFine},
    {"", CJumpChunk::FormCodaSign, CJumpChunk::kCommandCoda},
    {"To Coda", CJumpChunk::FormText, CJumpChunk::kCommandToCoda},
    {"", CJumpChunk::FormNothing, CJumpChunk::kCommandRepeatLastMeasure},
    {"D.C.", CJumpChunk::FormText, CJumpChunk::kCommandDaCapo},
    {"D.S.", CJumpChunk::FormText, CJumpChunk::kCommandDalSegno},
};

// Kinds count from 1 and rows from 0, so kind 6 reads row 5, the segno sign. Kind 0, the
// constructor's default, and anything above 12 give null, which each lookup below turns into its
// own fallback.
const tagJumpKindEntry* FindKind(int32_t kind) {
    if (kind < 1 || kind > int32_t(std::size(kKinds)))
        return nullptr;
    return &kKinds[kind - 1];
}

} // namespace

CJumpChunk::CJumpChunk(int32_t id, int32_t kind) : CChunk(kTag, id), m_kind(kind) {}

// The link is cleared before RemoveJump runs, so the jump already counts as detached while the
// barline handles it. After DetachFromBarline the link is null and the barline is not called
// again.
CJumpChunk::~CJumpChunk() {
    if (CBarlineChunk* barline = std::exchange(m_barline, nullptr))
        barline->RemoveJump(this);
}

std::string_view CJumpChunk::GetKindText(int32_t kind) {
    const tagJumpKindEntry* entry = FindKind(kind);
    return entry ? entry->text : std::string_view();
}

CJumpChunk::DrawnForm CJumpChunk::GetDrawnForm(int32_t kind) {
    const tagJumpKindEntry* entry = FindKind(kind);
    return entry ? entry->form : FormNothing;
}

uint32_t CJumpChunk::GetKindCommandId(int32_t kind) {
    const tagJumpKindEntry* entry = FindKind(kind);
    return entry ? entry->command : kCommandSegno;
}

// A jump belongs to one barline at a time: the old one is left, without destroying the jump,
// before the new link is set. Attaching to the current barline again returns early, which keeps
// the jump from being added twice.
void CJumpChunk::AttachToBarline(CBarlineChunk* barline) {
    if (!barline || barline == m_barline)
        return;
    if (m_barline)
        DetachFromBarline(false);
    m_barline = barline;
    barline->AddJump(this);
}

void CJumpChunk::DetachFromBarline(bool destroy) {
    if (CBarlineChunk* barline = std::exchange(m_barline, nullptr))
        barline->RemoveJump(this);
    if (destroy)
        delete this;
}

void CJumpChunk::SetPendingBarlineId(int32_t id) {
    std::vector<PendingRow>& rows = PendingReferences();
    if (rows.empty() || rows[0].empty())
        PrepareReferences();
    PendingReferences()[0][0] = id;
}

int32_t CJumpChunk::GetPendingBarlineId() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    return rows.empty() || rows[0].empty() ? 0 : rows[0][0];
}

bool CJumpChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t positionWord,
                                     int32_t xOffset) {
    if (!IsRecording(transaction)) {
        SetPosition(positionWord, xOffset);
        return true;
    }
    return transaction->Add(std::make_unique<COpJumpSymbolPos>(this, positionWord, xOffset));
}

bool CJumpChunk::SetHiddenWithUndo(COperationTransaction* transaction, bool hidden) {
    if (!IsRecording(transaction)) {
        SetHidden(hidden);
        return true;
    }
    transaction->Begin(kLabelChangeVisibility);
    const bool done = transaction->Add(std::make_unique<COpHideJumpSymbol>(this, hidden));
    transaction->End();
    return done;
}

CJumpChunk* CJumpChunk::CopyToBarline(CBarlineChunk* target, COperationTransaction* transaction,
                                      CPasteAssociationsMap* pasteMap) {
    if (!target || !transaction)
        return nullptr;
    transaction->Begin(kLabelInsertJump);
    // The id comes from the transaction even when it keeps no history, which is why a null
    // transaction is refused above.
    const int32_t id = transaction->NewObjectId();
    bool inserted = false;
    if (IsRecording(transaction))
        inserted = transaction->Add(std::make_unique<COpJumpSymbolIns>(target, id, m_kind));
    else
        inserted = CreateJumpSymbol(target, id, m_kind);
    CJumpChunk* copy = inserted ? target->FindJumpById(id) : nullptr;
    if (copy) {
        copy->SetHiddenWithUndo(transaction, IsHidden());
        if (pasteMap)
            pasteMap->Associate(GetId(), copy);
    }
    transaction->End();
    return copy;
}

void CJumpChunk::BuildHitRect(CChunkHitRectPool& pool, int32_t barlineX, std::vector<int32_t>& hitRects,
                              int32_t unit, bool lineStart, bool lineEnd) {
    const bool sign = m_kind == KindSegno || m_kind == KindCoda;
    // The repeat of the last measure and kinds outside the table are neither sign nor text, so
    // they get a record at both ends of a line.
    const bool text = !sign && m_kind != KindRepeatLastMeasure && FindKind(m_kind);
    // The texts belong before a barline and are not shown where a printed line starts; the signs belong
    // after it and are not shown where a line ends.
    if ((lineStart && text) || (lineEnd && sign))
        return;
    // Edges are worked out in 64 bits and clamped at the end. With the barline at 1000, offset 0
    // and unit 10, an al Coda text spans 910 to 1010, To Coda 930 to 1030 and a sign 990 to 1010.
    const int64_t c = int64_t(barlineX) + m_xOffset;
    const int64_t u = unit;
    int64_t left = c - u;
    int64_t right = c + u;
    switch (m_kind) {
    case KindDaCapoAlCoda:
    case KindDalSegnoAlCoda:
    case KindDaCapoAlFine:
    case KindDaCapoAlSegno:
    case KindDalSegnoAlFine:
        left = c - 9 * u;
        right = c + u;
        break;
    case KindFine:
    case KindDaCapo:
    case KindDalSegno:
        left = c - 2 * u;
        right = c + 2 * u;
        break;
    case KindToCoda:
        left = c - 7 * u;
        right = c + 3 * u;
        break;
    default:
        break;
    }
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // One staff step is 256 in the position word, so the box runs from one step below the jump's
    // step number to four above it: the default 0x8800E00 gives 0x8800D00 and 0x8801200.
    record->Set(this, ClampToInt32(left), ClampToInt32(int64_t(m_positionWord) - 256), ClampToInt32(right),
                ClampToInt32(int64_t(m_positionWord) + 1024), ClampToInt32(c));
    hitRects.push_back(index);
}

void CJumpChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                  COperationTransaction* transaction) {
    if (!placement)
        return;
    // Only the distance dragged is added, so it does not matter where on the line the handle
    // stood: with offset 30, a handle at 500 released at 480 gives offset 10.
    const int64_t offset = int64_t(m_xOffset) + (int64_t(x) - placement->GetX());
    SetPositionWithUndo(transaction, verticalValue, ClampToInt32(offset));
}

void CJumpChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    placement->Set(item ? item->GetAnchor() : 0, m_positionWord, kHandleKind, this, 0);
    placement->SetFlags(CChunkPlacement::kFlagLineX);
    placements.push_back(index);
}

bool CJumpChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    if (!m_barline)
        return false;
    if (!IsRecording(transaction)) {
        // The jump no longer exists after this call, so nothing below it on this path may touch a
        // member.
        DetachFromBarline(true);
        return true;
    }
    transaction->Begin(kLabelDeleteJump);
    // Undoing the deletion re-inserts the jump at the default place and shown; the place and the hidden flag
    // recorded first then come back.
    SetPositionWithUndo(transaction, m_positionWord, m_xOffset);
    SetHiddenWithUndo(transaction, false);
    const bool deleted = transaction->Add(std::make_unique<COpJumpSymbolDel>(this));
    transaction->End();
    return deleted;
}

bool CJumpChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    (void)area;
    if (extra & 1)
        return true;
    if (mode & kModeDeleteGroup) {
        // The jump commands have gaps: 16462 to 16467, 16470 to 16472, then 16559 and 16560. The
        // command for repeating the last measure, 16473, does not count as a jump tool here. The
        // jump's own kind is not compared, so any of these tools matches any jump.
        const bool jumpTool = (command >= kCommandDaCapoAlCoda && command <= kCommandSegno) ||
                              (command >= kCommandDalSegnoAlFine && command <= kCommandToCoda) ||
                              command == kCommandDaCapo || command == kCommandDalSegno;
        if (command == 0 || jumpTool)
            return true;
    }
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}

void CJumpChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    (void)selectionOnly;
    writer.WriteU8(uint8_t(std::clamp(m_kind, 0, 255)));
    // An attached jump writes its barline's current id; one not yet linked writes back the pending
    // id, or 0 when it has none.
    writer.WriteU32(m_barline ? uint32_t(m_barline->GetId()) : uint32_t(GetPendingBarlineId()));
    writer.WriteI32(m_xOffset);
    writer.WriteI32(m_positionWord);
    writer.WriteU8(IsHidden() ? 1 : 0);
}

void CJumpChunk::Read(CZudReader& reader) {
    // The pending row has to exist before the barline id is read straight into it.
    PrepareReferences();
    reader.ReadBE(m_kind, 1);
    reader.ReadBE(PendingReferences()[0][0], 4);
    reader.ReadField(m_xOffset);
    reader.ReadField(m_positionWord);
    // A record that ends before this byte leaves the hidden state as it was.
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

void CJumpChunk::PrepareReferences() {
    std::vector<PendingRow>& rows = PendingReferences();
    rows.assign(1, PendingRow(1, 0));
}

void CJumpChunk::ResolveReference(CScoreObject* /*object*/) {}
