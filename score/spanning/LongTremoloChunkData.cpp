/*
 * Keeps a tremolo and its two chords linked in both directions, and derives its pieces, playback
 * notes, voice and visibility from those chords. Editing goes through Associate or the undo
 * operations to AddChord and RemoveChord, which also update measure times and playback; loading
 * goes through Read and ResolveChord, which only join the pointers. The slots are ordered, since
 * the first chord sets the start, the stem direction and the voice, so the order of association
 * matters. Pieces exist only while both chords lie in measures, and must be rebuilt after the
 * chords are set.
 */
#include "score/spanning/LongTremoloChunkData.h"

#include <algorithm>

#include "midi/model/MidiNoteGroup.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongTremoloChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OperationTransaction.h"

CLongTremoloChunkData::CLongTremoloChunkData(int32_t id) : CLongChunkData(kTag, id) {}

CLongTremoloChunkData::~CLongTremoloChunkData() {
    // Each chord holds a plain pointer back to this object, so both links are cleared while the
    // object is still whole; otherwise the chords would point at a destroyed tremolo.
    RemoveChord(m_second);
    RemoveChord(m_first);
    DestroyPieces();
}

// ---- Chords
// ---------------------------------------------------------------------------------------------------

void CLongTremoloChunkData::LinkChord(CStemChunk* chord, CLongTremoloChunkData* tremolo) {
    // The link is set before the times are computed, because the chord's duration depends on it. A
    // chord outside a measure gets only the link.
    chord->SetTremolo(tremolo);
    // The chord lasts half its value in a tremolo: the times of its measure change.
    if (CMeasure* measure = chord->GetMeasure()) {
        measure->ComputeEventTimes(false);
        measure->RequestRespace();
    }
}

bool CLongTremoloChunkData::AddChord(CStemChunk* chord) {
    if (!chord || chord == m_first || chord == m_second || (m_first && m_second))
        return false;
    // A chord whose link already names this tremolo but which fills neither slot is still
    // accepted.
    if (chord->GetTremolo() && chord->GetTremolo() != this)
        return false;
    (m_first ? m_second : m_first) = chord;
    LinkChord(chord, this);
    // The group alternates the top notes of the two chords.
    if (CMidiNoteGroup* group = EnsurePlaybackGroup()) {
        // A chord without notes has no top note and adds nothing to the group, yet it still takes
        // its slot and the call succeeds.
        if (CMidiNote* note = TopMidiNote(chord))
            group->AddNote(note);
        group->ApplyToMeasure(chord->GetMeasure() ? chord->GetMeasure()->GetMidiMeasure() : nullptr);
    }
    return true;
}

void CLongTremoloChunkData::RemoveChord(CStemChunk* chord) {
    if (!chord || (chord != m_first && chord != m_second))
        return;
    (chord == m_first ? m_first : m_second) = nullptr;
    // The link is cleared only if it names this tremolo, so a chord that meanwhile belongs to
    // another one keeps that link and its timing.
    if (chord->GetTremolo() == this)
        LinkChord(chord, nullptr);
    RemoveChordFromPlayback(chord, true);
}

CMidiNote* CLongTremoloChunkData::TopMidiNote(const CStemChunk* chord) {
    const CNoteChunk* top = chord ? chord->GetHighestNote() : nullptr;
    return top ? top->GetMidiNote() : nullptr;
}

void CLongTremoloChunkData::UpdatePlayback() {
    CMidiNoteGroup* group = GetPlaybackGroup();
    if (!group)
        return;
    // The membership is built anew rather than patched, so a changed top note cannot leave the old
    // one behind. With one chord missing the group stays empty, and its measures are invalidated
    // all the same.
    group->RemoveAllNotes();
    if (m_first && m_second) {
        for (const CStemChunk* chord : {m_first, m_second}) {
            if (CMidiNote* note = TopMidiNote(chord))
                group->AddNote(note);
        }
    }
    group->InvalidateMeasures();
}

CStemChunk* CLongTremoloChunkData::GetPartner(const CStemChunk* chord) const {
    return chord == m_first ? m_second : m_first;
}

bool CLongTremoloChunkData::IsStemDown() const {
    if (m_first)
        return m_first->IsStemDown();
    return m_second && m_second->IsStemDown();
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

int32_t CLongTremoloChunkData::GetProperty(int32_t index) const {
    return index == kStrokesIndex ? m_strokes : CLongChunkData::GetProperty(index);
}

void CLongTremoloChunkData::SetProperty(int32_t index, int32_t value) {
    if (index == kStrokesIndex) {
        // Out-of-range values are pulled to the nearest limit rather than refused: 0 becomes 1 and
        // 9 becomes 4.
        m_strokes = std::clamp(value, kMinStrokes, kMaxStrokes);
        if (CMidiNoteGroup* group = GetPlaybackGroup())
            group->InvalidateMeasures();
        RefreshPlayback();
    } else
        CLongChunkData::SetProperty(index, value);
}

int32_t CLongTremoloChunkData::GetVoice() const {
    if (m_first)
        return m_first->GetVoice();
    return m_second ? m_second->GetVoice() : -1;
}

bool CLongTremoloChunkData::IsHidden() const {
    return !m_first || !m_second || m_first->IsHidden() || m_second->IsHidden();
}

bool CLongTremoloChunkData::IsInSelection() const {
    return IsComplete() && m_first->IsInSelection() && m_second->IsInSelection();
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CLongTremoloChunkData::RebuildPieces() {
    RebuildPiecesOver(m_first ? m_first->GetMeasure() : nullptr, m_second ? m_second->GetMeasure() : nullptr);
    UpdatePieceExtents();
}

void CLongTremoloChunkData::UpdatePieceExtents() {
    if (GetPieceList().empty())
        return;
    const CVerticalEventChunk* firstEvent = m_first ? m_first->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* secondEvent = m_second ? m_second->GetVerticalEvent() : nullptr;
    const int32_t startX = firstEvent ? firstEvent->GetX() : 0;
    const int32_t endX = secondEvent ? secondEvent->GetX() : 0;
    // Pointers are passed so that a real x of 0 differs from an end without an event, which is
    // given as null.
    SetPieceExtents(firstEvent ? &startX : nullptr, secondEvent ? &endX : nullptr);
    // The sum must follow SetPieceExtents, which changes the lengths it adds up.
    m_totalLength = SumPieceLengths();
    // Both heights lie at the ends of the stems.
    auto stemEnd = [](const CStemChunk* chord) {
        return chord->IsStemDown() ? chord->GetLowerBound() : chord->GetUpperBound();
    };
    if (m_first)
        m_firstHeight = stemEnd(m_first);
    if (m_second)
        m_secondHeight = stemEnd(m_second);
}

std::unique_ptr<CLongChunk> CLongTremoloChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CLongTremoloChunk>(id, this);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

bool CLongTremoloChunkData::RemoveIfEmpty(COperationTransaction* /*transaction*/) {
    if (IsComplete())
        return false;
    return DeleteFromStaff(nullptr);
}

bool CLongTremoloChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // The tremolo is re-created with one stroke: the recorded change brings its own back on undo.
    if (records) {
        SetPropertyWithUndo(transaction, kStrokesIndex, kMinStrokes);
        // IsHidden is overridden to report the state of the chords, so the base version is called
        // to read the tremolo's own flag.
        if (CLongChunkData::IsHidden())
            SetHiddenWithUndo(transaction, false);
    }
    // The second chord goes first because undo takes the steps back in reverse: the first chord
    // then returns to the empty first slot and the second to the other. Letting them go in the
    // opposite order would swap the pair on undo. The list holds copies of the pointers, so
    // RemoveChord may clear the slots during the loop.
    for (CStemChunk* chord : {m_second, m_first}) {
        if (!chord)
            continue;
        // A chord the operation cannot reach is let go at once.
        if (!records || !transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, chord)))
            RemoveChord(chord);
    }
    // The tremolo may be destroyed from here on.
    return records ? transaction->Add(std::make_unique<COpLongChunkDel>(this)) : DeleteLongChunkData(this);
}

void CLongTremoloChunkData::MoveToEndsStaff(COperationTransaction* transaction) {
    if (!transaction || !IsComplete())
        return;
    const CMeasure* firstMeasure = m_first->GetMeasure();
    const CMeasure* secondMeasure = m_second->GetMeasure();
    FollowEndsStaff(transaction, firstMeasure ? firstMeasure->GetStaff() : nullptr,
                    secondMeasure ? secondMeasure->GetStaff() : nullptr);
}

void CLongTremoloChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                                      const CPasteAssociationsMap& pasteMap, int32_t /*offset*/) {
    if (!target || !transaction)
        return;
    // One id serves both the creation and the lookup below, since the creation step does not hand
    // back the new object.
    const int32_t id = transaction->NewObjectId();
    if (IsRecording(transaction)) {
        if (!transaction->Add(std::make_unique<COpLongChunkCreate>(target, kTag, id, 0)))
            return;
    } else if (!CreateLongChunkData(target, kTag, id, 0)) {
        return;
    }
    auto* copy = dynamic_cast<CLongTremoloChunkData*>(target->FindLongChunkData(id));
    if (!copy)
        return;
    copy->SetPropertyWithUndo(transaction, kStrokesIndex, m_strokes);
    for (const CStemChunk* chord : {m_first, m_second}) {
        auto* pasted = chord ? dynamic_cast<CStemChunk*>(pasteMap.FindCopy(chord->GetId())) : nullptr;
        // Without recording, the pieces are rebuilt after each association. After the first chord
        // alone there is only one end, so no pieces result; the second association brings them.
        if (pasted && copy->Associate(transaction, pasted) && !IsRecording(transaction))
            copy->RebuildPieces();
    }
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

int32_t CLongTremoloChunkData::GetPendingChordId(bool first) const {
    // The rows may not be filled yet, so both sizes are checked before indexing. The result 0
    // means no chord, the same value WriteBody stores for an empty slot.
    const auto& rows = PendingReferences();
    if (rows.size() <= size_t(kChordRow) || rows[kChordRow].size() < 2)
        return 0;
    return rows[kChordRow][first ? 0 : 1];
}

void CLongTremoloChunkData::ResolveChord(CStemChunk* chord) {
    if (!chord || chord->GetId() == 0 || !chord->HasPendingReference(CStemChunk::kPartnerRow, GetId()))
        return;
    const int32_t firstId = GetPendingChordId(true);
    const int32_t secondId = GetPendingChordId(false);
    // Equal ids cannot name a pair, and this also covers a record with both ids 0. A chord already
    // linked is left alone, which makes the second call, from the other side of the reference,
    // harmless.
    if (firstId == secondId || chord->GetTremolo())
        return;
    // Any id other than the first selects the second slot here, so the check below must come
    // before the slot is used. With pending ids 12 and 15, chord 15 gets the second slot, while
    // chord 20 also selects it but is turned away.
    CStemChunk*& slot = chord->GetId() == firstId ? m_first : m_second;
    if (chord->GetId() != firstId && chord->GetId() != secondId)
        return;
    if (slot)
        return;
    slot = chord;
    // The link is set directly instead of through LinkChord, so resolving a reference computes no
    // event times, requests no respacing and leaves the playback group untouched.
    chord->SetTremolo(this);
}

void CLongTremoloChunkData::PrepareReferences() {
    CLongChunkData::PrepareReferences();
    // Two zeros give the row the size GetPendingChordId expects. The base call has to come first,
    // as the row is indexed here without a check.
    PendingReferences()[kChordRow].assign(2, 0);
}

void CLongTremoloChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    auto& rows = PendingReferences();
    rows[kChordRow].assign(2, 0);
    // The fields are read in the order WriteBody writes them: first chord id, second chord id,
    // strokes. Changing one method means changing the other.
    reader.ReadField(rows[kChordRow][0]);
    reader.ReadField(rows[kChordRow][1]);
    uint8_t strokes = 0;
    // If the field cannot be read, the strokes keep their present value, which is 1 in a new
    // tremolo. A stored 0 becomes 1 and a stored 200 becomes 4.
    if (reader.ReadField(strokes))
        m_strokes = std::clamp<int32_t>(strokes, kMinStrokes, kMaxStrokes);
}

void CLongTremoloChunkData::ResolveReference(CScoreObject* object) {
    if (object && object->GetTag() == CStemChunk::kTag) {
        ResolveChord(dynamic_cast<CStemChunk*>(object));
        return;
    }
    CLongChunkData::ResolveReference(object);
}

void CLongTremoloChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteU32(uint32_t(m_first ? m_first->GetId() : 0));
    writer.WriteU32(uint32_t(m_second ? m_second->GetId() : 0));
    // The strokes fit in one byte because SetProperty and Read both keep them within 1 to 4.
    writer.WriteU8(uint8_t(m_strokes));
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CLongTremoloChunkData* CreateTremolo(COperationTransaction* transaction, CStemChunk* first,
                                     CStemChunk* second) {
    CMeasure* measure = first ? first->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    // Only the first chord needs a staff, as the tremolo is created there; the second is not
    // checked for a measure, and without one no pieces are built.
    if (!staff || !second || first == second || first->GetTremolo() || second->GetTremolo())
        return nullptr;
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(staff->GetIdCounter());
    if (IsRecording(transaction)) {
        if (!transaction->Add(
                std::make_unique<COpLongChunkCreate>(staff, CLongTremoloChunkData::kTag, id, 0)))
            return nullptr;
    } else if (!CreateLongChunkData(staff, CLongTremoloChunkData::kTag, id, 0)) {
        return nullptr;
    }
    auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(staff->FindLongChunkData(id));
    if (!tremolo)
        return nullptr;
    // The first chord must be associated first, because AddChord fills the first slot before the
    // second.
    tremolo->Associate(transaction, first);
    tremolo->Associate(transaction, second);
    // This waits until both chords are set, since the pieces run from one chord's measure to the
    // other's.
    if (!IsRecording(transaction))
        tremolo->RebuildPieces();
    return tremolo;
}
