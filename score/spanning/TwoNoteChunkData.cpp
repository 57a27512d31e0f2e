/*
 * Keeps a symbol that spans two note heads linked to both of them through creation, editing,
 * pasting, deletion and loading. SetNote is the single place that changes a head: adding,
 * removing, releasing, resolving and unrecorded creation come down to it, so the symbol's pointer
 * and the head's own link move together. Edits branch on whether the transaction records: if so,
 * operations are added to it, otherwise the links change at once. While loading, the two head ids
 * wait as pending references until ResolveReference is offered the matching objects.
 */
#include "score/spanning/TwoNoteChunkData.h"

#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OperationTransaction.h"

CTwoNoteChunkData::CTwoNoteChunkData(uint32_t tag, int32_t id) : CLongChunkData(tag, id) {}

// ---- Heads
// ----------------------------------------------------------------------------------------------------

bool CTwoNoteChunkData::AddNote(CNoteChunk* note) {
    // Only the start slot is tested, so with both heads present the call replaces the end head.
    return SetNote(m_startNote ? 1 : 0, note);
}

bool CTwoNoteChunkData::SetNote(int index, CNoteChunk* note) {
    if (index != 0 && index != 1)
        return false;
    const bool start = index == 0;
    CNoteChunk*& slot = start ? m_startNote : m_endNote;
    if (slot == note)
        return true;
    // The symbol joins two heads: it never starts and ends on one.
    if (note && note == (start ? m_endNote : m_startNote))
        return false;
    // The start head keeps the symbol as its outgoing link (side 1), the end head as its incoming one.
    const int side = start ? 1 : 0;
    // A head has room for one link of this kind per side. Taking one that is in use would
    // overwrite it while the other symbol still points at the head.
    if (note && HeadLink(note, side) && HeadLink(note, side) != this)
        return false;
    // The slot takes the new head before the old one lets go, so that what the old head derives from its
    // link (a tie's MIDI notes) is worked out against the symbol as it now stands.
    CNoteChunk* const former = slot;
    slot = note;
    // The former head's link is cleared only while it still names this symbol. The incoming flag
    // runs opposite to the side: index 0 gives side 1 and incoming false, index 1 gives side 0 and
    // incoming true.
    if (former && HeadLink(former, side) == this)
        SetHeadLink(former, false, !start);
    if (note)
        SetHeadLink(note, true, !start);
    OnNoteChanged(former, note);
    return true;
}

void CTwoNoteChunkData::RemoveNote(CNoteChunk* note) {
    if (!note)
        return;
    if (m_endNote == note)
        SetNote(1, nullptr);
    if (m_startNote == note)
        SetNote(0, nullptr);
}

void CTwoNoteChunkData::ReleaseNotes() {
    // A slot that is already empty returns early from SetNote, so calling this twice does no harm.
    SetNote(1, nullptr);
    SetNote(0, nullptr);
}

CStemChunk* CTwoNoteChunkData::ChordOf(const CNoteChunk* note) {
    // A stem of another type counts as no chord, just like a missing stem.
    return note ? dynamic_cast<CStemChunk*>(note->GetStem()) : nullptr;
}

CStaff* CTwoNoteChunkData::StaffOf(const CNoteChunk* note) {
    const CStemChunk* chord = ChordOf(note);
    const CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    return measure ? measure->GetStaff() : nullptr;
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

bool CTwoNoteChunkData::IsInSelection() const {
    return IsComplete() && m_startNote->IsInSelection() && m_endNote->IsInSelection();
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CTwoNoteChunkData::RebuildPieces() {
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    RebuildPiecesOver(startChord ? startChord->GetMeasure() : nullptr,
                      endChord ? endChord->GetMeasure() : nullptr);
    UpdatePieceExtents();
}

int32_t CTwoNoteChunkData::SetPieceExtentsAtNotes() {
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    const CVerticalEventChunk* startEvent = startChord ? startChord->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* endEvent = endChord ? endChord->GetVerticalEvent() : nullptr;
    // The zeros only fill the locals. An end without an event is passed on as a null pointer, so
    // that position 0 is not taken for a real one.
    const int32_t startX = startEvent ? startEvent->GetX() : 0;
    const int32_t endX = endEvent ? endEvent->GetX() : 0;
    SetPieceExtents(startEvent ? &startX : nullptr, endEvent ? &endX : nullptr);
    return SumPieceLengths();
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

bool CTwoNoteChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // A transaction that does not record still gets its group; only the operations inside are left
    // out.
    if (transaction)
        transaction->Begin(DeleteLabel());
    if (records) {
        // Undoing the deletion re-creates a bare symbol; replaying these inverses gives it back its values.
        RecordValuesForDelete(transaction);
        if (CLongChunkData::IsHidden())
            SetHiddenWithUndo(transaction, false);
    }
    // Undo runs the group backwards, so the start head returns first and the associate step puts
    // it in the start slot again. The braces copy both pointers before the first pass, so clearing
    // a slot inside the loop does not disturb the iteration.
    for (CNoteChunk* note : {m_endNote, m_startNote}) {
        if (!note)
            continue;
        // A head the operation cannot reach (its chord in another staff) is released at once.
        if (!records || !transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, note)))
            RemoveNote(note);
    }
    return DeleteSelfAndEndGroup(transaction);
}

bool CTwoNoteChunkData::RemoveIfEmpty(COperationTransaction* /*transaction*/) {
    if (IsComplete())
        return false;
    return DeleteFromStaff(nullptr);
}

void CTwoNoteChunkData::MoveToEndsStaff(COperationTransaction* transaction) {
    if (!transaction || !IsComplete())
        return;
    // Either staff may be null here, when a head has no chord or its chord lies in no measure.
    FollowEndsStaff(transaction, StaffOf(m_startNote), StaffOf(m_endNote));
}

void CTwoNoteChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                                  const CPasteAssociationsMap& pasteMap, int32_t /*offset*/) {
    if (!target || !transaction)
        return;
    const int32_t id = transaction->NewObjectId();
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(target, GetTag(), id, 0)))
        return;
    // The operation creates the symbol inside the staff, so it has to be looked up again by the id
    // reserved for it.
    auto* copy = dynamic_cast<CTwoNoteChunkData*>(target->FindLongChunkData(id));
    if (!copy)
        return;
    for (const CNoteChunk* note : {m_startNote, m_endNote}) {
        // A head whose copy is not in the map is skipped, so the pasted symbol can end up with one
        // head or with none.
        auto* pasted = note ? dynamic_cast<CNoteChunk*>(pasteMap.FindCopy(note->GetId())) : nullptr;
        if (!pasted)
            continue;
        if (IsRecording(transaction))
            transaction->Add(std::make_unique<COpLongChunkAssociate>(copy, pasted));
        else if (AssociateWithLongChunk(copy, pasted))
            copy->RebuildPieces();
    }
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CTwoNoteChunkData::SetPendingNoteId(bool start, int32_t id) {
    // The rows are rebuilt only when they lack the expected shape. Doing it on each call would
    // reset the id that was set first.
    if (PendingReferences().size() != 3 || PendingReferences()[kNoteRow].size() < 2)
        PrepareReferences();
    PendingReferences()[kNoteRow][start ? 0 : 1] = id;
}

int32_t CTwoNoteChunkData::GetPendingNoteId(bool start) const {
    const auto& rows = PendingReferences();
    if (rows.size() <= size_t(kNoteRow) || rows[kNoteRow].size() < 2)
        return 0;
    return rows[kNoteRow][start ? 0 : 1];
}

void CTwoNoteChunkData::ResolveNote(CNoteChunk* note, bool start) {
    if (!note)
        return;
    const int32_t startId = GetPendingNoteId(true);
    // Equal ids also cover a record that names no head at all, where both are 0.
    const int32_t endId = GetPendingNoteId(false);
    // A symbol that starts and ends on one head is dropped.
    if (startId == endId)
        return;
    // Both records have to agree. If symbol 40 names heads 12 and 15, note 12 becomes the start
    // head only when its own record gives 40 as its outgoing link.
    if (note->GetId() != (start ? startId : endId) || PendingHeadLinkId(note, !start) != GetId())
        return;
    // The symbol and the head both trigger this step, so the second offer finds the side taken and
    // stops here.
    if ((start ? m_startNote : m_endNote) != nullptr)
        return;
    SetNote(start ? 0 : 1, note);
}

void CTwoNoteChunkData::PrepareReferences() {
    CLongChunkData::PrepareReferences();
    // Both ids go back to 0 here, so a later call drops whatever was set before.
    PendingReferences()[kNoteRow].assign(2, 0);
}

void CTwoNoteChunkData::ReadNoteIds(CZudReader& reader) {
    // PrepareReferences must have run, as the row is indexed without a check. The order, start
    // then end, matches WriteNoteIds.
    auto& rows = PendingReferences();
    reader.ReadField(rows[kNoteRow][0]);
    reader.ReadField(rows[kNoteRow][1]);
}

void CTwoNoteChunkData::ResolveReference(CScoreObject* object) {
    CLongChunkData::ResolveReference(object);
    if (!object || object->GetTag() != CNoteChunk::kTag || object->GetId() == 0)
        return;
    auto* note = dynamic_cast<CNoteChunk*>(object);
    // Both sides are tried without an else; a head named on both is turned away by ResolveNote.
    if (object->GetId() == GetPendingNoteId(true))
        ResolveNote(note, true);
    if (object->GetId() == GetPendingNoteId(false))
        ResolveNote(note, false);
}

void CTwoNoteChunkData::WriteNoteIds(CZudWriter& writer) const {
    // A missing head is written as 0, an id that ResolveReference ignores.
    writer.WriteU32(uint32_t(m_startNote ? m_startNote->GetId() : 0));
    writer.WriteU32(uint32_t(m_endNote ? m_endNote->GetId() : 0));
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CTwoNoteChunkData* CTwoNoteChunkData::CreateOnNotes(COperationTransaction* transaction, CStaff* staff,
                                                    uint32_t tag, CNoteChunk* startNote,
                                                    CNoteChunk* endNote) {
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(staff->GetIdCounter());
    // A transaction that does not record takes this direct path too, although its id came from
    // NewObjectId.
    if (!IsRecording(transaction)) {
        if (!CreateLongChunkData(staff, tag, id, 0))
            return nullptr;
        auto* symbol = dynamic_cast<CTwoNoteChunkData*>(staff->FindLongChunkData(id));
        if (!symbol)
            return nullptr;
        symbol->SetNote(0, startNote);
        symbol->SetNote(1, endNote);
        symbol->RebuildPieces();
        return symbol;
    }
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(staff, tag, id, 0)))
        return nullptr;
    auto* symbol = dynamic_cast<CTwoNoteChunkData*>(staff->FindLongChunkData(id));
    if (!symbol)
        return nullptr;
    // The start head must be associated first, because the associate step fills the start slot
    // before the end slot.
    transaction->Add(std::make_unique<COpLongChunkAssociate>(symbol, startNote));
    transaction->Add(std::make_unique<COpLongChunkAssociate>(symbol, endNote));
    return symbol;
}
