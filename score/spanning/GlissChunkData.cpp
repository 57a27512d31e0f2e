/*
 * Ties a line between two note heads to the notes, the playback group and the record. The hooks
 * that read and write a head's link are supplied here, while attaching and releasing heads and
 * creating pieces run through the base classes. When a head changes, the playback group's members
 * are adjusted, and UpdatePlayback can refill the group from scratch. Extents and gaps are
 * computed from the current heads, so they need pieces to exist first.
 */
#include "score/spanning/GlissChunkData.h"

#include "midi/model/MidiNoteGroup.h"
#include "score/model/NoteChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/GlissChunk.h"

CGlissChunkData::CGlissChunkData(int32_t id) : CTwoNoteChunkData(kTag, id) {}

CGlissChunkData::~CGlissChunkData() {
    // Runs here because virtual calls made from a base destructor would no longer reach this
    // class's SetHeadLink.
    ReleaseNotes();
    DestroyPieces();
}

// ---- Heads
// ----------------------------------------------------------------------------------------------------

const CLongChunkData* CGlissChunkData::HeadLink(const CNoteChunk* note, int side) const {
    // Side 1 is the outgoing glissando and side 0 the incoming one, as CreateGlissando's tests
    // show; the bool of the other two hooks is true for incoming, so the two must not be
    // interchanged.
    return note->GetGlissando(side);
}

void CGlissChunkData::SetHeadLink(CNoteChunk* note, bool linked, bool incoming) {
    note->SetGlissandoLink(linked ? this : nullptr, incoming);
}

int32_t CGlissChunkData::PendingHeadLinkId(const CNoteChunk* note, bool incoming) const {
    return note->GetPendingGlissandoId(incoming);
}

void CGlissChunkData::OnNoteChanged(CNoteChunk* former, CNoteChunk* note) {
    CMidiNoteGroup* group = EnsurePlaybackGroup();
    if (!group)
        return;
    // Either pointer may be null, when a head is only attached or only released; a head without a
    // MIDI note leaves the group as it is.
    if (former && former->GetMidiNote())
        group->RemoveNote(former->GetMidiNote());
    if (note && note->GetMidiNote())
        group->AddNote(note->GetMidiNote());
}

void CGlissChunkData::UpdatePlayback() {
    CMidiNoteGroup* group = GetPlaybackGroup();
    if (!group)
        return;
    // Emptying first drops notes of earlier heads and keeps a note from being added twice.
    group->RemoveAllNotes();
    for (const CNoteChunk* note : {GetStartNote(), GetEndNote()}) {
        if (CMidiNote* midiNote = note ? note->GetMidiNote() : nullptr)
            group->AddNote(midiNote);
    }
    group->InvalidateMeasures();
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

bool CGlissChunkData::UpdateInSelection() {
    // Cleared first so that an earlier selection does not linger; one selected head is then enough
    // to set it again.
    CScoreObject::SetInSelection(false);
    for (CNoteChunk* note : {GetStartNote(), GetEndNote()}) {
        if (note && note->IsSelected()) {
            note->SetInSelection(true);
            CScoreObject::SetInSelection(true);
        }
    }
    return IsInSelection();
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CGlissChunkData::UpdatePieceExtents() {
    // Without pieces the total length and both gaps keep their former values.
    if (GetPieceList().empty())
        return;
    m_totalLength = SetPieceExtentsAtNotes();
    // The two ends mirror each other: a left-side head gives 0.3 at the start but 1.3 at the end.
    // A missing head leaves its gap unchanged.
    if (GetStartNote())
        m_startGap = GetStartNote()->GetHeadSide() == CNoteChunk::kSideLeft ? 0.3 : 1.3;
    if (GetEndNote())
        m_endGap = GetEndNote()->GetHeadSide() == CNoteChunk::kSideLeft ? 1.3 : 0.3;
}

std::unique_ptr<CLongChunk> CGlissChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CGlissChunk>(id, this);
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CGlissChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    ReadNoteIds(reader);
}

void CGlissChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // The head ids follow the common part, and Read must take them in this same order.
    WriteNoteIds(writer);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CGlissChunkData* CreateGlissando(COperationTransaction* transaction, CNoteChunk* startNote,
                                 CNoteChunk* endNote) {
    CStaff* staff = CTwoNoteChunkData::StaffOf(startNote);
    // The head tests run before any link is touched, so a refused call changes nothing.
    if (!staff || !endNote || startNote == endNote || startNote->GetGlissando(1) || endNote->GetGlissando(0))
        return nullptr;
    return dynamic_cast<CGlissChunkData*>(
        CTwoNoteChunkData::CreateOnNotes(transaction, staff, CGlissChunkData::kTag, startNote, endNote));
}
