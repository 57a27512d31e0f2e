/*
 * Holds a trill's values and the list of chords it covers, and turns edits into direct changes or
 * undo records. The accidental and level setters with undo ask IsRecording: with a history they
 * add an operation inside a group, otherwise they call the plain setter, which stores the value
 * and refreshes playback. The chord list is derived from the markers and the voice, and is rebuilt
 * through the chords themselves. WriteBody and Read must keep the same field order.
 */
#include "score/spanning/TrillChunkData.h"

#include <algorithm>
#include <cstdlib>

#include "midi/model/MidiNoteGroup.h"
#include "platform/Arithmetic.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TrillChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OpTrillChangeAccdt.h"
#include "score/undo/OpTrillChangeValue.h"
#include "score/undo/OperationTransaction.h"

CTrillChunkData::CTrillChunkData(int32_t id) : CLongChunkData(kTag, id) {}

CTrillChunkData::~CTrillChunkData() {
    // The chords go first: each holds a pointer to this trill and would otherwise keep it after
    // the trill is gone.
    ReleaseChords();
    DestroyPieces();
}

// ---- Accidental and level
// -------------------------------------------------------------------------------------

void CTrillChunkData::SetAccidentalWithUndo(COperationTransaction* transaction, uint8_t accidental) {
    if (!IsRecording(transaction)) {
        SetAccidental(accidental);
        return;
    }
    transaction->Begin(kLabelChangeAccidental);
    transaction->Add(std::make_unique<COpTrillChangeAccdt>(this, accidental));
    transaction->End();
}

void CTrillChunkData::SetAccidental(uint8_t accidental) {
    // Stored before the playback calls, so that they work from the new value. Without a playback
    // group only the refresh runs.
    m_accidental = accidental;
    if (CMidiNoteGroup* group = GetPlaybackGroup())
        group->InvalidateMeasures();
    RefreshPlayback();
}

void CTrillChunkData::SetValue(int32_t level) {
    // Stored unmasked, while GetValue answers the low 6 bits: a level of 70 is kept as 70 but read
    // back as 6.
    m_permutationLevel = level;
    if (CMidiNoteGroup* group = GetPlaybackGroup())
        group->InvalidateMeasures();
    RefreshPlayback();
}

void CTrillChunkData::SetValueWithUndo(COperationTransaction* transaction, int32_t level) {
    if (!IsRecording(transaction)) {
        SetValue(level);
        return;
    }
    transaction->Begin(kLabelTrillProperties);
    transaction->Add(std::make_unique<COpTrillChangeValue>(this, level));
    transaction->End();
}

// ---- Voice
// ----------------------------------------------------------------------------------------------------

void CTrillChunkData::SetVoice(int32_t voice) {
    m_voice = VoiceSlotOrAll(voice);
    // The voice decides which chords belong to the trill, so the old list no longer holds after a
    // change.
    RebuildChordList();
}

// ---- Chords
// ---------------------------------------------------------------------------------------------------

void CTrillChunkData::AddChord(CStemChunk* chord) {
    AddPlayedChunk(m_chords, chord);
}

void CTrillChunkData::RemoveChord(CStemChunk* chord) {
    RemovePlayedChunk(m_chords, chord);
}

void CTrillChunkData::ReleaseChords() {
    // Asks each chord to drop the trill instead of clearing the list here, because RemoveTrill is
    // what keeps the two lists equal.
    ReleaseListedChunks(m_chords, [this](CStemChunk* chord) { chord->RemoveTrill(this); });
}

void CTrillChunkData::RebuildChordList() {
    // Chords only: rests and tablature chords are passed over. Without an end marker the trill runs on.
    RebuildListedChunks(
        m_chords, [this](CStemChunk* chord) { chord->RemoveTrill(this); }, m_voice, true,
        [this](CStemChunk* chord) { chord->AddTrill(this); });
}

void CTrillChunkData::HighlightAssociatedChunks(bool on) {
    HighlightListedChunks(m_chords, on);
}

void CTrillChunkData::FitToEvent() {
    CLongChunkEnd* start = GetStart();
    CMeasure* measure = start ? start->GetMeasure() : nullptr;
    if (!measure)
        return;
    const CMeasureChunk* event = measure->FindNearestVerticalEvent(start->GetPosition(), 0);
    if (!event)
        return;
    const int64_t distance = std::llabs(int64_t(event->GetPosition()) - start->GetPosition());
    if (distance > measure->GetSpacingAsPosition())
        return;
    // The markers enclose the event by one unit on each side: an event at 480 puts the start at
    // 479 and the end at 481. An end marker in another measure stays where it is.
    start->SetMeasurePosition(ClampToInt32(int64_t(event->GetPosition()) - 1));
    if (CLongChunkEnd* end = GetEnd(); end && end->GetMeasure() == measure)
        end->SetMeasurePosition(ClampToInt32(int64_t(event->GetPosition()) + 1));
    // The markers were moved in place, so the measure's order by position has to be restored.
    measure->SortChunks();
}

// ---- Overrides
// ------------------------------------------------------------------------------------------------

void CTrillChunkData::UpdatePieceExtents() {
    // Has to run first, since the total is summed from the piece lengths it sets.
    CLongChunkData::UpdatePieceExtents();
    m_totalLength = SumPieceLengths();
}

int32_t CTrillChunkData::GetEndIndent(int32_t staffSize) const {
    // Multiplied in 64 bits before dividing, which rounds down: a staff size of 100 gives 112.
    return ClampToInt32(int64_t(staffSize) * 9 / 8);
}

bool CTrillChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    // Kept apart from the null test below: a transaction without a history still gets its group
    // opened, but no values are recorded.
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(kLabelDeleteTrill);
    if (records) {
        // Undoing the deletion re-creates a bare trill; replaying these inverses gives it back its values.
        SetAccidentalWithUndo(transaction, kAccidentalNone);
        SetVoiceWithUndo(transaction, -1);
        SetHiddenWithUndo(transaction, false);
        SetBasePitchWithUndo(transaction, kDefaultBasePitch);
    }
    DeleteMarkersWithUndo(transaction);
    // The level as it is: its inverse restores it on the re-created trill.
    if (records)
        transaction->Add(std::make_unique<COpTrillChangeValue>(this, GetValue()));
    // Closes the group opened above. Without a history the trill is deleted at once, so no member
    // may be used after this call.
    return DeleteSelfAndEndGroup(transaction);
}

void CTrillChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) {
    // A null source or a symbol of another kind gives null here and leaves this trill unchanged.
    const auto* trill = dynamic_cast<const CTrillChunkData*>(source);
    if (!trill)
        return;
    SetVoiceWithUndo(transaction, trill->m_voice);
    // The operation is added without a group of its own, unlike in SetValueWithUndo.
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpTrillChangeValue>(this, trill->GetValue()));
    else
        SetValue(trill->GetValue());
}

void CTrillChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteU8(uint8_t(int8_t(m_voice)));
    // The level is a u16 field.
    writer.WriteU16(uint16_t(std::clamp<int32_t>(m_permutationLevel, 0, 0xFFFF)));
    writer.WriteU8(m_accidental);
    writer.WriteI32(m_basePitch);
}

void CTrillChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    const uint16_t version = reader.GetVersion();
    // The gates follow the field order of the record: one of version 525 has a level and an
    // accidental but neither voice nor base pitch.
    if (version >= kFirstVersionWithVoice)
        ReadVoiceSlot(reader, m_voice);
    // Read through a 16-bit local because the record field is narrower than the member. A failed
    // read leaves the member alone.
    uint16_t level = uint16_t(m_permutationLevel);
    if (reader.ReadField(level))
        m_permutationLevel = level;
    if (version >= kFirstVersionWithAccidental)
        reader.ReadField(m_accidental);
    if (version >= kFirstVersionWithVoice)
        reader.ReadField(m_basePitch);
}

std::unique_ptr<CLongChunk> CTrillChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CTrillChunk>(id, this);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CTrillChunkData* CreateTrill(COperationTransaction* transaction, CMeasure* startMeasure,
                             int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    // The tag selects the kind of symbol to make, and the cast passes a null result on to the
    // caller.
    return dynamic_cast<CTrillChunkData*>(CreateMarkedLongChunk(
        transaction, CTrillChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition));
}
