#include "score/spanning/TieChunkData.h"

#include <algorithm>
#include <set>

#include "platform/Arithmetic.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/TieChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OpLongChunkChangeStaff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OperationTransaction.h"

CTieChunkData::CTieChunkData(int32_t id) : CLongChunkData(kTag, id) {}

CTieChunkData::~CTieChunkData() {
    SetNote(1, nullptr);
    SetNote(0, nullptr);
    DestroyPieces();
}

// ---- Heads
// ----------------------------------------------------------------------------------------------------

bool CTieChunkData::IsSamePitch() const {
    return IsComplete() && m_startNote->GetPositionWord() == m_endNote->GetPositionWord();
}

bool CTieChunkData::AddNote(CNoteChunk* note) {
    return SetNote(m_startNote ? 1 : 0, note);
}

bool CTieChunkData::SetNote(int index, CNoteChunk* note) {
    if (index != 0 && index != 1)
        return false;
    const bool start = index == 0;
    CNoteChunk*& slot = start ? m_startNote : m_endNote;
    if (slot == note)
        return true;
    // A tie joins two heads: it never starts and ends on one.
    if (note && note == (start ? m_endNote : m_startNote))
        return false;
    // The head keeps the tie as its outgoing tie when it starts the tie, as its incoming one when it ends it.
    if (note && note->GetTie(start ? 1 : 0) && note->GetTie(start ? 1 : 0) != this)
        return false;
    // The slot takes the new head before the old one lets go, so that the old head's MIDI note is re-derived
    // against the tie as it now stands.
    CNoteChunk* const old = slot;
    slot = note;
    if (old && old->GetTie(start ? 1 : 0) == this)
        old->SetTieLink(nullptr, !start);
    if (note)
        note->SetTieLink(this, !start);
    return true;
}

void CTieChunkData::RemoveNote(CNoteChunk* note) {
    if (!note)
        return;
    if (m_endNote == note)
        SetNote(1, nullptr);
    if (m_startNote == note)
        SetNote(0, nullptr);
}

bool CTieChunkData::ChainContains(const CNoteChunk* note, int direction) const {
    if (!note)
        return false;
    if (note == m_startNote || note == m_endNote)
        return true;
    std::set<const CTieChunkData*> visited{this};
    if (direction <= 0) {
        for (const CTieChunkData* tie = m_startNote ? m_startNote->GetTie(0) : nullptr;
             tie && visited.insert(tie).second;
             tie = tie->m_startNote ? tie->m_startNote->GetTie(0) : nullptr)
            if (tie->m_startNote == note)
                return true;
    }
    visited = {this};
    if (direction >= 0) {
        for (const CTieChunkData* tie = m_endNote ? m_endNote->GetTie(1) : nullptr;
             tie && visited.insert(tie).second; tie = tie->m_endNote ? tie->m_endNote->GetTie(1) : nullptr)
            if (tie->m_endNote == note)
                return true;
    }
    return false;
}

CStemChunk* CTieChunkData::ChordOf(const CNoteChunk* note) {
    return note ? dynamic_cast<CStemChunk*>(note->GetStem()) : nullptr;
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

int32_t CTieChunkData::GetProperty(int32_t index) const {
    return index == kPropertyBelow ? m_below : CLongChunkData::GetProperty(index);
}

void CTieChunkData::SetProperty(int32_t index, int32_t value) {
    if (index == kPropertyBelow)
        SetBelow(value != 0);
    else
        CLongChunkData::SetProperty(index, value);
}

bool CTieChunkData::IsHidden() const {
    return CLongChunkData::IsHidden() || !IsComplete() || m_startNote->IsHidden() || m_endNote->IsHidden();
}

int32_t CTieChunkData::GetVoice() const {
    return m_startNote ? m_startNote->GetVoice() : -1;
}

bool CTieChunkData::IsInSelection() const {
    return IsComplete() && m_startNote->IsInSelection() && m_endNote->IsInSelection();
}

// ---- Shape
// ----------------------------------------------------------------------------------------------------

int32_t CTieChunkData::CurveHeight(int32_t staffSize, int32_t length) const {
    const int64_t s = staffSize;
    const int64_t l = length;
    int32_t height = 256;
    if (l < s)
        height = 48;
    else if (l < 4 * s)
        height = 128;
    else if (l > 16 * s)
        height = 768;
    else if (l > 8 * s)
        height = 512;
    return m_below ? -height : height;
}

void CTieChunkData::ComputeShape() {
    if (!IsComplete())
        return;
    m_startGap = m_startNote->GetHeadSide() == CNoteChunk::kSideLeft ? 0.2 : 1.2;
    m_endGap = m_endNote->GetHeadSide() == CNoteChunk::kSideLeft ? 1.2 : 0.2;
    auto spacingOf = [](const CNoteChunk* note) -> int64_t {
        const CStemChunk* chord = ChordOf(note);
        const CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
        return measure ? measure->GetParam(CMeasure::ParamLineSpacing) : CMeasure::kDefaultLineSpacing;
    };
    const int32_t staffSize = ClampToInt32((spacingOf(m_startNote) + spacingOf(m_endNote)) / 2);
    const int32_t length = m_points[6];
    const int32_t height = CurveHeight(staffSize, length);
    m_points[2] = m_points[4] = length / 3;
    const int64_t offset = m_below ? -kHeadOffset : kHeadOffset;
    m_points[1] = ClampToInt32(int64_t(m_startNote->GetPositionWord()) * 256 + offset);
    m_points[7] = ClampToInt32(int64_t(m_endNote->GetPositionWord()) * 256 + offset);
    m_points[3] = m_points[5] = height;
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CTieChunkData::RebuildPieces() {
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    CMeasure* first = startChord ? startChord->GetMeasure() : nullptr;
    CMeasure* last = endChord ? endChord->GetMeasure() : nullptr;
    if (!first || !last)
        first = last = nullptr;
    RebuildPiecesOver(first, last);
    UpdatePieceExtents();
}

void CTieChunkData::UpdatePieceExtents() {
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    const CVerticalEventChunk* startEvent = startChord ? startChord->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* endEvent = endChord ? endChord->GetVerticalEvent() : nullptr;
    const int32_t startX = startEvent ? startEvent->GetX() : 0;
    const int32_t endX = endEvent ? endEvent->GetX() : 0;
    SetPieceExtents(startEvent ? &startX : nullptr, endEvent ? &endX : nullptr);
    m_points[6] = SumPieceLengths();
    ComputeShape();
}

std::unique_ptr<CLongChunk> CTieChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CTieChunk>(id, this);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

bool CTieChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(kLabelDeleteTie);
    if (records) {
        // Undoing the deletion re-creates a bare tie; replaying these inverses gives it back its values.
        SetPropertyWithUndo(transaction, kPropertyBelow, m_below);
        if (CLongChunkData::IsHidden())
            SetHiddenWithUndo(transaction, false);
    }
    for (CNoteChunk* note : {m_endNote, m_startNote}) {
        if (!note)
            continue;
        // A head the operation cannot reach (its chord in another staff) is released at once.
        if (!records || !transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, note)))
            RemoveNote(note);
    }
    // The tie may be destroyed from here on.
    bool result = false;
    if (records)
        result = transaction->Add(std::make_unique<COpLongChunkDel>(this));
    else
        result = DeleteLongChunkData(this);
    if (transaction)
        transaction->End();
    return result;
}

bool CTieChunkData::RemoveIfEmpty(COperationTransaction* transaction) {
    (void)transaction;
    if (IsComplete())
        return false;
    return DeleteFromStaff(nullptr);
}

void CTieChunkData::MoveToEndsStaff(COperationTransaction* transaction) {
    if (!transaction || !IsComplete())
        return;
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    const CMeasure* startMeasure = startChord ? startChord->GetMeasure() : nullptr;
    const CMeasure* endMeasure = endChord ? endChord->GetMeasure() : nullptr;
    CStaff* startStaff = startMeasure ? startMeasure->GetStaff() : nullptr;
    CStaff* endStaff = endMeasure ? endMeasure->GetStaff() : nullptr;
    if (startStaff != endStaff) {
        DeleteWithUndo(transaction);
        return;
    }
    if (!startStaff || startStaff == GetStaff())
        return;
    if (!IsRecording(transaction)) {
        // The destination staff owns the tie from here on.
        SetStaff(startStaff);
        RebuildPieces();
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, startStaff));
}

void CTieChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                              const CPasteAssociationsMap& pasteMap, int32_t offset) {
    (void)offset;
    if (!target || !transaction || target->IsTablature())
        return;
    const int32_t id = transaction->NewObjectId();
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(target, kTag, id, 0)))
        return;
    auto* copy = dynamic_cast<CTieChunkData*>(target->FindLongChunkData(id));
    if (!copy)
        return;
    for (const CNoteChunk* note : {m_startNote, m_endNote}) {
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

void CTieChunkData::SetPendingNoteId(bool start, int32_t id) {
    if (PendingReferences().size() != 3 || PendingReferences()[kNoteRow].size() < 2)
        PrepareReferences();
    PendingReferences()[kNoteRow][start ? 0 : 1] = id;
}

int32_t CTieChunkData::GetPendingNoteId(bool start) const {
    const auto& rows = PendingReferences();
    if (rows.size() <= size_t(kNoteRow) || rows[kNoteRow].size() < 2)
        return 0;
    return rows[kNoteRow][start ? 0 : 1];
}

void CTieChunkData::ResolveNote(CNoteChunk* note, bool start) {
    if (!note)
        return;
    const int32_t startId = GetPendingNoteId(true);
    const int32_t endId = GetPendingNoteId(false);
    // A tie that starts and ends on one head is dropped.
    if (startId == endId)
        return;
    if (note->GetId() != (start ? startId : endId) || note->GetPendingTieId(!start) != GetId())
        return;
    if ((start ? m_startNote : m_endNote) != nullptr)
        return;
    SetNote(start ? 0 : 1, note);
}

void CTieChunkData::PrepareReferences() {
    CLongChunkData::PrepareReferences();
    PendingReferences()[kNoteRow].assign(2, 0);
}

void CTieChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    auto& rows = PendingReferences();
    for (int32_t& value : m_points)
        reader.ReadField(value);
    reader.ReadField(rows[kNoteRow][0]);
    reader.ReadField(rows[kNoteRow][1]);
    bool below = m_below != 0;
    if (reader.ReadField(below))
        m_below = below ? 1 : 0;
}

void CTieChunkData::ResolveReference(CScoreObject* object) {
    CLongChunkData::ResolveReference(object);
    if (!object || object->GetTag() != CNoteChunk::kTag || object->GetId() == 0)
        return;
    auto* note = dynamic_cast<CNoteChunk*>(object);
    if (object->GetId() == GetPendingNoteId(true))
        ResolveNote(note, true);
    if (object->GetId() == GetPendingNoteId(false))
        ResolveNote(note, false);
}

void CTieChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    for (int32_t value : m_points)
        writer.WriteI32(value);
    writer.WriteU32(uint32_t(m_startNote ? m_startNote->GetId() : 0));
    writer.WriteU32(uint32_t(m_endNote ? m_endNote->GetId() : 0));
    writer.WriteU8(m_below);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

bool CanTieHeads(const CNoteChunk* startNote, const CNoteChunk* endNote) {
    return startNote && endNote && startNote != endNote && !startNote->GetTie(1) && !endNote->GetTie(0) &&
           startNote->GetPositionWord() == endNote->GetPositionWord();
}

CTieChunkData* CreateTie(COperationTransaction* transaction, CNoteChunk* startNote, CNoteChunk* endNote) {
    const CStemChunk* chord = startNote ? dynamic_cast<CStemChunk*>(startNote->GetStem()) : nullptr;
    CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff || !CanTieHeads(startNote, endNote))
        return nullptr;
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(staff->GetIdCounter());
    if (!IsRecording(transaction)) {
        if (!CreateLongChunkData(staff, CTieChunkData::kTag, id, 0))
            return nullptr;
        auto* tie = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
        if (!tie)
            return nullptr;
        tie->SetNote(0, startNote);
        tie->SetNote(1, endNote);
        tie->RebuildPieces();
        return tie;
    }
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(staff, CTieChunkData::kTag, id, 0)))
        return nullptr;
    auto* tie = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
    if (!tie)
        return nullptr;
    transaction->Add(std::make_unique<COpLongChunkAssociate>(tie, startNote));
    transaction->Add(std::make_unique<COpLongChunkAssociate>(tie, endNote));
    return tie;
}
