/*
 * Holds a slur's own data and keeps it in step with the chords it spans. Changes of voice and
 * rebuilt associations lead to UpdateLayout, which lets go of the old chords and collects those
 * between the markers; each chord then reports back through AddChord or RemoveChord, which also
 * keeps the playback notes current. Placement and pasting take the end heights from those chords,
 * so the list has to be fresh before either reads it. Edits are recorded as undo steps when the
 * transaction keeps a history and applied directly otherwise. Read and WriteBody must handle the
 * fields in the same order.
 */
#include "score/spanning/SlurChunkData.h"

#include <algorithm>
#include <limits>

#include "midi/model/MidiNoteGroup.h"
#include "platform/Arithmetic.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OpSlurExtendDurationValue.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Bounds the slot numbers passed to GetVoiceChunk, matching the voices 0 to 3 that a slur can be
// limited to.
constexpr int kVoiceSlots = 4;
// The staff-selector bits of a head's position word.
constexpr int32_t kWordSelectorMask = 0x2F0000;

// The lowest lower bound and the highest upper bound of an event's voice chunks (0x7FFFFFFF and 0 without
// voice chunks).
void EventBounds(const CVerticalEventChunk* event, int32_t& lowest, int32_t& highest) {
    // The starting values are the neutral ones for a minimum and a maximum, so the first voice
    // chunk found replaces both.
    lowest = std::numeric_limits<int32_t>::max();
    highest = 0;
    if (!event)
        return;
    for (int slot = 0; slot < kVoiceSlots; ++slot) {
        if (const CDurationChunk* chunk = event->GetVoiceChunk(slot)) {
            lowest = std::min(lowest, chunk->GetLowerBound());
            highest = std::max(highest, chunk->GetUpperBound());
        }
    }
}

// The position word of the chord's lowest head without its staff-selector bits; false without heads.
bool LowestWord(const CStemChunk* chord, int32_t& word) {
    const CNoteChunk* note = chord ? chord->GetLowestNote() : nullptr;
    if (!note)
        return false;
    // The selector bits say which staff a head is on. Left in, they would enter the difference
    // PasteCopy takes between two words and shift the curve by a huge amount.
    word = note->GetPositionWord() & ~kWordSelectorMask;
    return true;
}

} // namespace

CSlurChunkData::CSlurChunkData(int32_t id) : CArcChunkData(kTag, id) {
    SetPoint(0, {0, kDefaultHeight});
    // The end point keeps the x the arc gave it and changes its height alone.
    SetPoint(3, {GetPoint(3).x, kDefaultHeight});
    SetPoint(1, {kDefaultControlX, kDefaultControlHeight});
    SetPoint(2, {kDefaultControlX, kDefaultControlHeight});
}

CSlurChunkData::~CSlurChunkData() {
    // The chords hold pointers to this slur, so they must drop them while the chord list still
    // exists, since RemoveSlur calls back into RemoveChord. The pieces point back to the slur too
    // and go before its members do.
    ReleaseChords();
    DestroyPieces();
}

// ---- Extension
// ------------------------------------------------------------------------------------------------

void CSlurChunkData::SetExtend(int32_t value, bool on) {
    // The value is cut to seven bits, not limited: 130 would be stored as 2. An extension of 25
    // switched off is stored as 0x99, so the percentage survives and returns when it is switched
    // on again.
    m_extend = MakeExtendByte(value, on);
    if (CMidiNoteGroup* group = GetPlaybackGroup())
        group->InvalidateMeasures();
    RefreshPlayback();
}

void CSlurChunkData::SetExtendDurationWithUndo(COperationTransaction* transaction, int32_t value, bool on) {
    if (!IsRecording(transaction)) {
        SetExtend(value, on);
        return;
    }
    transaction->Begin(kLabelSlurProperties);
    transaction->Add(std::make_unique<COpSlurExtendDurationValue>(this, value, on));
    transaction->End();
}

// ---- Voice
// ----------------------------------------------------------------------------------------------------

void CSlurChunkData::SetVoice(int32_t voice) {
    // The voice must be stored before the chords are collected, because UpdateLayout filters by
    // it.
    m_voice = VoiceSlotOrAll(voice);
    UpdateLayout();
}

// ---- Chords
// ---------------------------------------------------------------------------------------------------

bool CSlurChunkData::StartsAtEvent(const CVerticalEventChunk* event) const {
    // The null test on the event keeps a chord that has no event from matching a null argument.
    return !m_chords.empty() && event && m_chords.front()->GetVerticalEvent() == event;
}

bool CSlurChunkData::EndsAtEvent(const CVerticalEventChunk* event) const {
    return !m_chords.empty() && event && m_chords.back()->GetVerticalEvent() == event;
}

int CSlurChunkData::CountEvents() const {
    int count = 0;
    const CVerticalEventChunk* previous = nullptr;
    for (const CStemChunk* chord : m_chords) {
        const CVerticalEventChunk* event = chord->GetVerticalEvent();
        // The count test makes the first chord count even if its event is null and so equals the
        // initial previous. Chords of events A, A, B give 2; an event that returned after another
        // would count again.
        if (count == 0 || event != previous)
            ++count;
        previous = event;
    }
    return count;
}

void CSlurChunkData::AddChord(CStemChunk* chord) {
    AddPlayedChunk(m_chords, chord);
}

void CSlurChunkData::RemoveChord(CStemChunk* chord) {
    RemovePlayedChunk(m_chords, chord);
}

void CSlurChunkData::ReleaseChords() {
    // Goes through the chord instead of clearing the list, so that the chord's slur list changes
    // too; its RemoveSlur comes back to RemoveChord, which takes the entry out here.
    ReleaseListedChunks(m_chords, [this](CStemChunk* chord) { chord->RemoveSlur(this); });
}

void CSlurChunkData::UpdateLayout() {
    // Chords only: rests and tablature chords are passed over.
    RebuildListedChunks(
        m_chords, [this](CStemChunk* chord) { chord->RemoveSlur(this); }, m_voice, false,
        [this](CStemChunk* chord) { chord->AddSlur(this); });
}

void CSlurChunkData::HighlightAssociatedChunks(bool on) {
    HighlightListedChunks(m_chords, on);
}

// ---- Placement
// ------------------------------------------------------------------------------------------------

void CSlurChunkData::PlaceAboveOrBelow(COperationTransaction* transaction, bool below) {
    // Refreshing may collect the chords anew, so it comes before the list is tested and its ends
    // are read.
    if (CStaff* staff = GetStaff())
        staff->RefreshLongChunks();
    if (m_chords.empty())
        return;
    const CVerticalEventChunk* first = m_chords.front()->GetVerticalEvent();
    const CVerticalEventChunk* last = m_chords.back()->GetVerticalEvent();
    int32_t firstLowest = 0;
    int32_t firstHighest = 0;
    int32_t lastLowest = 0;
    int32_t lastHighest = 0;
    EventBounds(first, firstLowest, firstHighest);
    EventBounds(last, lastLowest, lastHighest);
    // The side and both end heights are set before the curve is shaped at the end. Each of these
    // steps takes the transaction, but no group is opened here, so grouping them is up to the
    // caller.
    SetCurveSideWithUndo(transaction, !below);
    if (below) {
        // A lowest bound of 0x08800400 puts the end at 0x08800200, which is 512 units or two staff
        // steps lower.
        SetEndHeightWithUndo(transaction, true, ClampToInt32(int64_t(firstLowest) - kEndClearance));
        SetEndHeightWithUndo(transaction, false, ClampToInt32(int64_t(lastLowest) - kEndClearance));
    } else {
        SetEndHeightWithUndo(transaction, true, ClampToInt32(int64_t(firstHighest) + kEndClearance));
        SetEndHeightWithUndo(transaction, false, ClampToInt32(int64_t(lastHighest) + kEndClearance));
    }
    ShapeCurveWithUndo(transaction);
}

// ---- Overrides
// ------------------------------------------------------------------------------------------------

int32_t CSlurChunkData::GetStartIndent(int32_t staffSize) const {
    // The product is taken in 64 bits and the division rounds towards zero: a staff size of 1600
    // gives -900, and 10 gives -5.
    return ClampToInt32(int64_t(staffSize) * 9 / -16);
}

int32_t CSlurChunkData::GetEndIndent(int32_t staffSize) const {
    // For a staff size of 1600 this is 450, half the size of the start indent and positive.
    return ClampToInt32(int64_t(staffSize) * 9 / 32);
}

bool CSlurChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // The group is opened for a transaction without a history as well, because
    // DeleteSelfAndEndGroup closes it at the end.
    if (transaction)
        transaction->Begin(kLabelDeleteLegato);
    if (records) {
        // Undoing the deletion re-creates a bare slur; replaying these inverses gives it back its values.
        SetVoiceWithUndo(transaction, -1);
        SetHiddenWithUndo(transaction, false);
        CArcChunkData::DeleteWithUndo(transaction);
    }
    // The markers go before the data object. Undo runs backwards, so the slur exists again by the
    // time its markers and values are restored.
    DeleteMarkersWithUndo(transaction);
    if (records)
        transaction->Add(
            std::make_unique<COpSlurExtendDurationValue>(this, GetExtendValue(), !IsExtendOff()));
    // Must stay last, as the slur may be gone once this returns.
    return DeleteSelfAndEndGroup(transaction);
}

// A source that is null or not a slur leaves everything as it was. The voice is not copied.
void CSlurChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) {
    const auto* slur = dynamic_cast<const CSlurChunkData*>(source);
    if (!slur)
        return;
    // All four points are taken over, so the end heights come along with the control points.
    for (int index = 0; index < kPointCount; ++index)
        SetPointWithUndo(transaction, index, slur->GetPoint(index));
    if (IsRecording(transaction))
        transaction->Add(
            std::make_unique<COpSlurExtendDurationValue>(this, slur->GetExtendValue(), !slur->IsExtendOff()));
    else
        SetExtend(slur->GetExtendValue(), !slur->IsExtendOff());
}

void CSlurChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                               const CPasteAssociationsMap& pasteMap, int32_t offset) {
    if (!target || target->IsTablature())
        return;
    // An end that the map sends to a measure before the start's would turn the slur backwards: not pasted.
    const CLongChunkEnd* start = GetStart();
    const CLongChunkEnd* end = GetEnd();
    if (!start || !end || !start->GetMeasure() || !end->GetMeasure())
        return;
    const CMeasure* startMeasure =
        pasteMap.FindPastedMeasure(start->GetMeasure()->GetId(), start->GetPosition());
    const CMeasure* endMeasure = pasteMap.FindPastedMeasure(end->GetMeasure()->GetId(), end->GetPosition());
    // Start in measure 5 and end in measure 3 of one staff is refused. When either measure is not
    // found, or they lie in different staves, the test does not apply and the common paste
    // decides.
    if (startMeasure && endMeasure && endMeasure->GetStaff() == startMeasure->GetStaff() &&
        endMeasure->GetIndexInStaff() < startMeasure->GetIndexInStaff())
        return;
    // The copy is the slur the common paste adds to the target staff's list.
    std::vector<CLongChunkData*> before;
    // The common paste returns nothing, so the list is noted beforehand and the copy is found as
    // the slur that was not in it. Skipping this slur covers a paste into its own staff.
    for (int i = 0; i < target->GetLongChunkCount(); ++i)
        before.push_back(target->GetLongChunk(i));
    CArcChunkData::PasteCopy(target, transaction, pasteMap, offset);
    CSlurChunkData* copy = nullptr;
    for (int i = 0; i < target->GetLongChunkCount() && !copy; ++i) {
        CLongChunkData* data = target->GetLongChunk(i);
        if (data != this && std::find(before.begin(), before.end(), data) == before.end())
            copy = dynamic_cast<CSlurChunkData*>(data);
    }
    if (!copy)
        return;
    // The copy needs its chords now, because its first chord is read just below.
    copy->UpdateLayout();
    int32_t sourceWord = 0;
    int32_t copyWord = 0;
    if (!LowestWord(GetFirstStem(), sourceWord) || !LowestWord(copy->GetFirstStem(), copyWord))
        return;
    // The curve keeps its distance from the notes: the ends move by as many staff steps as the notes did.
    const int64_t shift = (int64_t(copyWord) - sourceWord) * 256;
    copy->SetEndHeightWithUndo(transaction, true, ClampToInt32(GetEndHeight(true) + shift));
    copy->SetEndHeightWithUndo(transaction, false, ClampToInt32(GetEndHeight(false) + shift));
}

void CSlurChunkData::WriteBody(CZudWriter& writer) {
    CArcChunkData::WriteBody(writer);
    // The voice takes one signed byte, so -1 for all voices is written as 0xFF.
    writer.WriteU8(uint8_t(int8_t(m_voice)));
    writer.WriteU8(m_extend);
    writer.WriteU8(m_reserved);
}

void CSlurChunkData::Read(CZudReader& reader) {
    CArcChunkData::Read(reader);
    // Only the two end points hold packed heights; the control points hold distances and must not
    // get a selector. A stored 0x00800A00 becomes 0x08800A00.
    for (bool start : {true, false}) {
        const int index = start ? 0 : 3;
        SPoint point = GetPoint(index);
        if ((point.y & kSelectorMask) == 0)
            point.y = ClampToInt32(int64_t(point.y) + kOwnStaff);
        SetPoint(index, point);
    }
    ReadVoiceSlot(reader, m_voice);
    reader.ReadField(m_extend);
    // Starts from the current value, so a record that ends earlier leaves the field alone. Any set
    // flag is kept as 1.
    bool reserved = m_reserved != 0;
    if (reader.ReadField(reserved))
        m_reserved = reserved ? 1 : 0;
}

// The caller owns the piece; the piece itself keeps a plain pointer to this slur.
std::unique_ptr<CLongChunk> CSlurChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CSlurChunk>(id, this);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CSlurChunkData* CreateSlurWithUndo(COperationTransaction* transaction, CMeasure* startMeasure,
                                   int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    // The shared routine picks the class by tag, and the cast passes its null on when creation
    // fails.
    return dynamic_cast<CSlurChunkData*>(CreateMarkedLongChunk(
        transaction, CSlurChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition));
}
