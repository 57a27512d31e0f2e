// What the System Manager and the re-link of parts ask of staves and grids: a voice's program, the start
// clef and key carried onto a staff's hidden first measure, the passes after a relink, and the system
// spacing of every column.
#include "midi/model/MidiInstrument.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// An ossia staff stands next to the regular staff it belongs to: one above it (kind 1) is followed by more
// kind-1 staves and then a regular staff, one below it (kind 2) follows kind-2 staves and a regular staff.
bool IsAttachedOssia(const CStaff& staff) {
    const int32_t kind = staff.GetOssiaKind();
    if (kind != 1 && kind != 2)
        return true;
    const CStaff* next = kind == 1 ? staff.GetNext() : staff.GetPrev();
    // The walk steps one row at a time and ends at the grid's edge.
    while (next != nullptr && next->GetOssiaKind() == kind)
        next = kind == 1 ? next->GetNext() : next->GetPrev();
    return next != nullptr && next->GetOssiaKind() == 0;
}

} // namespace

uint8_t CStaff::GetVoiceProgram(int voice) const {
    if (voice < 0 || voice >= kVoiceCount)
        return 0;
    // A voice's own program, else (255, or no instrument) the program of the staff's instrument entry.
    if (const CMidiInstrument* instrument = GetVoiceInstrumentSlot(voice);
        instrument && instrument->HasOwnProgram())
        return uint8_t(instrument->GetOwnProgram() & 0x7F);
    const CInstrumentTable* table = GetInstrumentTable();
    return table != nullptr ? uint8_t(table->GetProgram(m_instrumentIndex) & 0x7F) : 0;
}

void CStaff::CarryStartSymbols(COperationTransaction* transaction) {
    CMeasure* first = GetMeasure(0);
    CMeasure* shown = GetFirstVisibleMeasure();
    if (first == nullptr || first->IsVisible() || shown == nullptr)
        return;
    if (transaction != nullptr)
        transaction->Begin(0);
    // The clef and key in force at the first shown measure: its own at its start, else the carried ones.
    const CClefChunk* clef = shown->FindStartClefChunk();
    if (clef == nullptr)
        clef = shown->GetStartClef();
    if (clef != nullptr) {
        const int32_t kind = clef->GetKind();
        CClefChunk* own = first->FindStartClefChunk();
        if (own == nullptr && transaction != nullptr)
            own = InsertClefChunk(transaction, first, 0, transaction->NewObjectId());
        if (own != nullptr && own->GetKind() != kind)
            own->SetKindWithUndo(transaction, kind);
    }
    if (const CKeySignatureChunk* key = shown->GetKeySignature(); key != nullptr && transaction != nullptr) {
        CKeySignatureChunk* own = first->GetKeySignature();
        if (own == nullptr || !own->IsFirstMeasure(first))
            own = InsertKeySignature(transaction, transaction->NewObjectId(), first);
        if (own != nullptr && (own->GetCount() != key->GetCount() || own->GetKind() != key->GetKind() ||
                               own->GetMode() != key->GetMode()))
            own->ChangeWithUndo(transaction, key->GetCount(), key->GetKind(), key->GetMode());
    }
    RelinkClefs();
    LinkKeySignatures();
    if (transaction != nullptr)
        transaction->End();
}

void CSystemManager::RelinkUpdateStaves() {
    for (CStaff* staff : GetStaves())
        if (staff != nullptr)
            staff->Update();
}

void CSystemManager::RemoveDetachedOssias(COperationTransaction* transaction) {
    // Collected first: each deletion changes the rows.
    std::vector<CStaff*> detached;
    for (CStaff* staff : GetStaves())
        if (staff != nullptr && !IsAttachedOssia(*staff))
            detached.push_back(staff);
    for (CStaff* staff : detached)
        staff->Delete(transaction);
}

void CSystemManager::SetSystemSpacingAll(COperationTransaction* transaction, int32_t value) {
    SetAllSystemProperty0(transaction, value);
}
