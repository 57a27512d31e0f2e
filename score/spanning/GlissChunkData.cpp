#include "score/spanning/GlissChunkData.h"

#include "midi/model/MidiNoteGroup.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/GlissChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OpLongChunkChangeStaff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OperationTransaction.h"

CGlissChunkData::CGlissChunkData(int32_t id) : CLongChunkData(kTag, id) {}

CGlissChunkData::~CGlissChunkData() {
    SetNote(1, nullptr);
    SetNote(0, nullptr);
    DestroyPieces();
}

// ---- Heads
// ----------------------------------------------------------------------------------------------------

bool CGlissChunkData::AddNote(CNoteChunk* note) {
    return SetNote(m_startNote ? 1 : 0, note);
}

bool CGlissChunkData::SetNote(int index, CNoteChunk* note) {
    if (index != 0 && index != 1)
        return false;
    const bool start = index == 0;
    CNoteChunk*& slot = start ? m_startNote : m_endNote;
    if (slot == note)
        return true;
    if (note && note == (start ? m_endNote : m_startNote))
        return false;
    // The start head keeps the glissando as its outgoing one (index 1), the end head as its incoming one.
    const int side = start ? 1 : 0;
    if (note && note->GetGlissando(side) && note->GetGlissando(side) != this)
        return false;
    // The heads' MIDI notes leave and join the playback group with them.
    CMidiNoteGroup* group = GetPlaybackGroup();
    if (slot && slot->GetGlissando(side) == this)
        slot->SetGlissandoLink(nullptr, !start);
    if (group && slot && slot->GetMidiNote())
        group->RemoveNote(slot->GetMidiNote());
    slot = note;
    if (note)
        note->SetGlissandoLink(this, !start);
    if (group && note && note->GetMidiNote())
        group->AddNote(note->GetMidiNote());
    return true;
}

void CGlissChunkData::UpdatePlayback() {
    CMidiNoteGroup* group = GetPlaybackGroup();
    if (!group)
        return;
    group->RemoveAllNotes();
    for (const CNoteChunk* note : {m_startNote, m_endNote}) {
        if (CMidiNote* midiNote = note ? note->GetMidiNote() : nullptr)
            group->AddNote(midiNote);
    }
    group->InvalidateMeasures();
}

void CGlissChunkData::RemoveNote(CNoteChunk* note) {
    if (!note)
        return;
    if (m_endNote == note)
        SetNote(1, nullptr);
    if (m_startNote == note)
        SetNote(0, nullptr);
}

CStemChunk* CGlissChunkData::ChordOf(const CNoteChunk* note) {
    return note ? dynamic_cast<CStemChunk*>(note->GetStem()) : nullptr;
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

bool CGlissChunkData::IsInSelection() const {
    return IsComplete() && m_startNote->IsInSelection() && m_endNote->IsInSelection();
}

bool CGlissChunkData::UpdateInSelection() {
    CScoreObject::SetInSelection(false);
    for (CNoteChunk* note : {m_startNote, m_endNote}) {
        if (note && note->IsSelected()) {
            note->SetInSelection(true);
            CScoreObject::SetInSelection(true);
        }
    }
    return IsInSelection();
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CGlissChunkData::RebuildPieces() {
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    CMeasure* first = startChord ? startChord->GetMeasure() : nullptr;
    CMeasure* last = endChord ? endChord->GetMeasure() : nullptr;
    if (!first || !last)
        first = last = nullptr;
    RebuildPiecesOver(first, last);
    UpdatePieceExtents();
}

void CGlissChunkData::UpdatePieceExtents() {
    if (GetPieceList().empty())
        return;
    const CStemChunk* startChord = ChordOf(m_startNote);
    const CStemChunk* endChord = ChordOf(m_endNote);
    const CVerticalEventChunk* startEvent = startChord ? startChord->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* endEvent = endChord ? endChord->GetVerticalEvent() : nullptr;
    const int32_t startX = startEvent ? startEvent->GetX() : 0;
    const int32_t endX = endEvent ? endEvent->GetX() : 0;
    SetPieceExtents(startEvent ? &startX : nullptr, endEvent ? &endX : nullptr);
    m_totalLength = SumPieceLengths();
    if (m_startNote)
        m_startGap = m_startNote->GetHeadSide() == CNoteChunk::kSideLeft ? 0.3 : 1.3;
    if (m_endNote)
        m_endGap = m_endNote->GetHeadSide() == CNoteChunk::kSideLeft ? 1.3 : 0.3;
}

std::unique_ptr<CLongChunk> CGlissChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CGlissChunk>(id, this);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

bool CGlissChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(kLabelDeleteGlissando);
    if (records && CLongChunkData::IsHidden())
        SetHiddenWithUndo(transaction, false);
    for (CNoteChunk* note : {m_endNote, m_startNote}) {
        if (!note)
            continue;
        // A head the operation cannot reach (its chord in another staff) is released at once.
        if (!records || !transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, note)))
            RemoveNote(note);
    }
    // The glissando may be destroyed from here on.
    bool result = false;
    if (records)
        result = transaction->Add(std::make_unique<COpLongChunkDel>(this));
    else
        result = DeleteLongChunkData(this);
    if (transaction)
        transaction->End();
    return result;
}

bool CGlissChunkData::RemoveIfEmpty(COperationTransaction* /*transaction*/) {
    if (IsComplete())
        return false;
    return DeleteFromStaff(nullptr);
}

void CGlissChunkData::MoveToEndsStaff(COperationTransaction* transaction) {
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
        SetStaff(startStaff);
        RebuildPieces();
        return;
    }
    transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, startStaff));
}

void CGlissChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                                const CPasteAssociationsMap& pasteMap, int32_t /*offset*/) {
    if (!target || !transaction)
        return;
    const int32_t id = transaction->NewObjectId();
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(target, kTag, id, 0)))
        return;
    auto* copy = dynamic_cast<CGlissChunkData*>(target->FindLongChunkData(id));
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

void CGlissChunkData::SetPendingNoteId(bool start, int32_t id) {
    if (PendingReferences().size() != 3 || PendingReferences()[kNoteRow].size() < 2)
        PrepareReferences();
    PendingReferences()[kNoteRow][start ? 0 : 1] = id;
}

int32_t CGlissChunkData::GetPendingNoteId(bool start) const {
    const auto& rows = PendingReferences();
    if (rows.size() <= size_t(kNoteRow) || rows[kNoteRow].size() < 2)
        return 0;
    return rows[kNoteRow][start ? 0 : 1];
}

void CGlissChunkData::ResolveNote(CNoteChunk* note, bool start) {
    if (!note)
        return;
    const int32_t startId = GetPendingNoteId(true);
    const int32_t endId = GetPendingNoteId(false);
    if (startId == endId)
        return;
    if (note->GetId() != (start ? startId : endId) || note->GetPendingGlissandoId(!start) != GetId())
        return;
    if ((start ? m_startNote : m_endNote) != nullptr)
        return;
    SetNote(start ? 0 : 1, note);
}

void CGlissChunkData::PrepareReferences() {
    CLongChunkData::PrepareReferences();
    PendingReferences()[kNoteRow].assign(2, 0);
}

void CGlissChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    auto& rows = PendingReferences();
    reader.ReadField(rows[kNoteRow][0]);
    reader.ReadField(rows[kNoteRow][1]);
}

void CGlissChunkData::ResolveReference(CScoreObject* object) {
    CLongChunkData::ResolveReference(object);
    if (!object || object->GetTag() != CNoteChunk::kTag || object->GetId() == 0)
        return;
    auto* note = dynamic_cast<CNoteChunk*>(object);
    if (object->GetId() == GetPendingNoteId(true))
        ResolveNote(note, true);
    if (object->GetId() == GetPendingNoteId(false))
        ResolveNote(note, false);
}

void CGlissChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteU32(uint32_t(m_startNote ? m_startNote->GetId() : 0));
    writer.WriteU32(uint32_t(m_endNote ? m_endNote->GetId() : 0));
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CGlissChunkData* CreateGlissando(COperationTransaction* transaction, CNoteChunk* startNote,
                                 CNoteChunk* endNote) {
    const CStemChunk* chord = startNote ? dynamic_cast<CStemChunk*>(startNote->GetStem()) : nullptr;
    CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff || !endNote || startNote == endNote || startNote->GetGlissando(1) || endNote->GetGlissando(0))
        return nullptr;
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(staff->GetIdCounter());
    if (!IsRecording(transaction)) {
        if (!CreateLongChunkData(staff, CGlissChunkData::kTag, id, 0))
            return nullptr;
        auto* glissando = dynamic_cast<CGlissChunkData*>(staff->FindLongChunkData(id));
        if (!glissando)
            return nullptr;
        glissando->SetNote(0, startNote);
        glissando->SetNote(1, endNote);
        glissando->RebuildPieces();
        return glissando;
    }
    if (!transaction->Add(std::make_unique<COpLongChunkCreate>(staff, CGlissChunkData::kTag, id, 0)))
        return nullptr;
    auto* glissando = dynamic_cast<CGlissChunkData*>(staff->FindLongChunkData(id));
    if (!glissando)
        return nullptr;
    transaction->Add(std::make_unique<COpLongChunkAssociate>(glissando, startNote));
    transaction->Add(std::make_unique<COpLongChunkAssociate>(glissando, endNote));
    return glissando;
}
