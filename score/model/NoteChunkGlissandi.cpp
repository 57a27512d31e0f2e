// Glissandi from a head to the head of the same index in the next chord of its voice.
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/spanning/GlissChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"

// Index 0 gives the incoming link and 1 the outgoing one. Null means either an empty slot or an
// index outside the two.
CGlissChunkData* CNoteChunk::GetGlissando(int32_t index) const {
    switch (index) {
    case 0:
        return m_incomingGlissando;
    case 1:
        return m_outgoingGlissando;
    default:
        return nullptr;
    }
}

// Sets the link on this head alone and records no undo; the head at the other end has its own link
// to be set.
void CNoteChunk::SetGlissandoLink(CGlissChunkData* glissando, bool incoming) {
    (incoming ? m_incomingGlissando : m_outgoingGlissando) = glissando;
}

CNoteChunk* CNoteChunk::FindGlissandoTarget() const {
    const CStemChunk* chord = m_stem;
    CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    if (!measure)
        return nullptr;
    const int voice = chord->GetVoice();
    CDurationChunk* next = measure->FindNextVoiceChunk(chord, voice);
    const CStaff* staff = measure->GetStaff();
    // The null chord makes each later measure search from its start. The search ends at the
    // voice's first chunk of any kind, so a rest there leaves no target.
    for (CMeasure* later = staff ? staff->GetNextMeasure(measure) : nullptr; !next && later;
         later = staff->GetNextMeasure(later))
        next = later->FindNextVoiceChunk(nullptr, voice);
    const auto* nextChord = dynamic_cast<const CStemChunk*>(next);
    // Heads pair by index, not pitch: index 2 of a three-note chord has no target in a two-note
    // chord, since 2 >= 2.
    const int index = chord->IndexOfNote(this);
    if (!nextChord || index < 0 || index >= nextChord->GetNoteCount())
        return nullptr;
    return nextChord->GetNoteAt(index);
}

bool CNoteChunk::CanGlissando() const {
    return !m_outgoingGlissando && FindGlissandoTarget();
}

CGlissChunkData* CNoteChunk::CreateGlissandoWithUndo(COperationTransaction* transaction) {
    // An existing outgoing glissando leaves the target null, so the method returns before a
    // transaction step is opened.
    CNoteChunk* target = m_outgoingGlissando ? nullptr : FindGlissandoTarget();
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!target || !staff)
        return nullptr;
    if (transaction)
        transaction->Begin(kLabelInsertGlissando);
    CGlissChunkData* glissando = CreateGlissando(transaction, this, target);
    if (transaction)
        transaction->End();
    staff->RefreshLongChunks();
    return glissando;
}

void CNoteChunk::DeleteOutgoingGlissandoWithUndo(COperationTransaction* transaction) {
    if (m_outgoingGlissando && m_outgoingGlissando->GetStaff())
        m_outgoingGlissando->DeleteWithUndo(transaction);
}

void CNoteChunk::SetPendingGlissandoId(bool incoming, int32_t id) {
    auto& rows = PendingReferences();
    // The reference is taken before this call, so PrepareReferences must fill the same table in
    // place.
    if (rows.size() != 3)
        PrepareReferences();
    rows[kLinkRow][incoming ? 2 : 3] = id;
}

int32_t CNoteChunk::GetPendingGlissandoId(bool incoming) const {
    const auto& rows = PendingReferences();
    // A table that was never prepared, or a short link row, yields 0 instead of an out-of-range
    // read.
    if (rows.size() <= size_t(kLinkRow) || rows[kLinkRow].size() < size_t(kLinkCount))
        return 0;
    return rows[kLinkRow][incoming ? 2 : 3];
}
