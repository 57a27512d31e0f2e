/*
 * Keeps the MIDI events of a score measure as chunks, each holding one record with a subtype, a
 * time, a voice, two numbers and a byte string. What the two numbers mean depends on the class.
 * Undoable edits of the record meet in SetDataWithUndo, which either records an operation or calls
 * SetData, and SetData also refreshes the playback event tied to the chunk. Pasting looks for the
 * measure that the shifted position falls in, then calls the same insert functions that create new
 * chunks. Saving writes a common part followed by the fields of the class, and loading must read
 * them back in the same order.
 */
#include "score/model/MidiChunk.h"

#include <algorithm>
#include <memory>

#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiTrackEvent.h"
#include "platform/CodePage.h"
#include "score/model/TempoChange.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OpMidiChunkChg.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The voice is stored as one signed byte, the program as one byte.
constexpr int32_t kMinStoredVoice = -128;
constexpr int32_t kMaxStoredVoice = 127;
constexpr int32_t kMaxProgram = 0xFF;

// Inserts a chunk of the kind with the id at the position of the time in the measure (recorded when the
// transaction keeps a history, created directly otherwise) and gives it the record; null when no chunk of
// the class stands there afterwards.
template <class T>
T* InsertMidiChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id, int32_t subtype,
                   tagMidiChunkData data) {
    // Checked before a group is opened, so this early return leaves no Begin without its End.
    if (!measure)
        return nullptr;
    // The position follows from the time, so that a pasted copy sounds where it was placed.
    const int32_t position = CMidiChunk::TimeToPosition(measure, data.time);
    // Asked once and kept, so that Begin and End are called as a pair.
    const bool recording = IsRecording(transaction);
    if (recording) {
        // The insertion and the record change below go into one group, so one undo step removes
        // the chunk together with its data.
        transaction->Begin(0);
        transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, T::kTag, id, position, subtype));
    } else {
        CreateMeasureChunk(T::kTag, id, measure, position, subtype);
    }
    // Neither route hands back the new chunk, so it is looked up by its id. The cast gives null
    // when the id belongs to a chunk of another class, and that chunk's record is then left alone.
    auto* chunk = dynamic_cast<T*>(measure->FindChunkById(id));
    if (chunk) {
        // MakeRecord leaves kind and subtype unset. They are filled in here because SetData
        // replaces the whole record, and a missing subtype would overwrite the chunk's own.
        data.kind = T::kTag;
        data.subtype = subtype;
        chunk->SetDataWithUndo(transaction, data);
    }
    // Reached with a null chunk as well, so the group is closed in both cases.
    if (recording)
        transaction->End();
    return chunk;
}

// Fills the fields that the insert functions share. The caller decides what first and second hold:
// key and pressure, controller and value, or a bend value or program in first alone. Bytes are
// added by the caller, kind and subtype by InsertMidiChunk.
tagMidiChunkData MakeRecord(int32_t time, int32_t voice, int32_t first, int32_t second) {
    tagMidiChunkData data;
    data.time = time;
    data.voice = voice;
    data.first = first;
    data.second = second;
    return data;
}

} // namespace

// The kind serves both as the chunk's tag and as the record's kind, so the two agree from the
// start.
CMidiChunk::CMidiChunk(int32_t id, uint32_t kind) : CMeasureChunk(kind, id) {
    m_data.kind = kind;
}

// Stores the whole record directly, without undo. The chunk's position is not derived from the new
// time here; SetTime and MoveToSystemTime do that.
void CMidiChunk::SetData(const tagMidiChunkData& data) {
    m_data = data;
    // The kind is the chunk's class; the narrow fields are kept within what the record can hold.
    m_data.kind = GetTag();
    // A voice of 200 is held as 127, the value that the signed byte in the file would give back
    // after loading.
    m_data.voice = std::clamp(m_data.voice, kMinStoredVoice, kMaxStoredVoice);
    // Only the program is limited here, since it is written as one byte. The other classes write
    // first as a full 32-bit number.
    if (GetTag() == CProgramChangeChunk::kTag)
        m_data.first = std::clamp(m_data.first, 0, kMaxProgram);
    // A chunk without a playback event has nothing to refresh; the new record is stored all the
    // same.
    if (CMidiTrackEvent* event = GetMidiEvent())
        RefreshEventFromChunk(event);
}

void CMidiChunk::SetDataWithUndo(COperationTransaction* transaction, const tagMidiChunkData& data) {
    if (!IsRecording(transaction)) {
        SetData(data);
        return;
    }
    // Its own group when the caller has none open (no label of its own: the caller's names the edit).
    transaction->Begin(0);
    // The operation takes the complete new record, so a change of one field and a change of
    // several are undone in the same way.
    transaction->Add(std::make_unique<COpMidiChunkChg>(this, data));
    transaction->End();
}

// Sets the time directly, without undo, and keeps three things in step: the record, the position
// in the score measure and the tick of the playback event. In a detached chunk the position
// becomes 0.
void CMidiChunk::SetTime(int32_t time) {
    m_data.time = time;
    SetMeasurePosition(TimeToPosition(GetMeasure(), time));
    CMidiTrackEvent* event = GetMidiEvent();
    // Ticks can only be worked out through the MIDI measure that holds the event. Without one, the
    // score side is already up to date and the work ends here.
    CMidiMeasure* measure = event ? event->GetMeasure() : nullptr;
    if (!measure)
        return;
    const int32_t tick = measure->ScoreUnitsToTicks(time);
    // Both times get the same tick, so the event covers no span.
    event->SetTimes(tick, tick);
    // The new tick may put the event before or after its neighbours, so the measure's order has to
    // be restored.
    measure->SortByTime();
}

// Counterpart of TimeToPosition. The measure does the conversion, so the same position can mean
// different times in different measures; without a measure the result is 0.
int32_t CMidiChunk::PositionToTime(const CMeasure* measure, int32_t position) {
    return measure ? measure->FractionToTime(position) : 0;
}

int32_t CMidiChunk::TimeToPosition(const CMeasure* measure, int32_t time) {
    return measure ? measure->TimeToFraction(time) : 0;
}

// The voice is passed on as given; the limit to -128..127 is applied in SetData.
void CMidiChunk::SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    SetFieldWithUndo(transaction, &tagMidiChunkData::voice, voice);
}

bool CMidiChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (!IsRecording(transaction))
        return CMeasureChunk::DeleteWithUndo(transaction, flag);
    // The change must be recorded before the deletion: undo works backwards, so it first
    // re-creates the chunk and then restores its record. SetDataWithUndo is called directly
    // because SetFieldWithUndo would drop a change to an equal value.
    transaction->Begin(0);
    // Undoing the deletion re-creates a chunk with an empty record; this gives it back.
    SetDataWithUndo(transaction, m_data);
    // The result is held in a local because the group still has to be closed before returning.
    const bool deleted = CMeasureChunk::DeleteWithUndo(transaction, flag);
    transaction->End();
    return deleted;
}

// These chunks add no hit records to a staff line.
void CMidiChunk::BuildHitRects(CChunkHitRectPool&, int32_t, int32_t, std::vector<int32_t>&) {}

// Pastes nothing by itself; the classes below provide their own version through PasteWith.
void CMidiChunk::PasteCopy(CMeasure*, COperationTransaction*, PasteMap&, int32_t, int32_t) {}

// Finds the measure and time for a pasted copy and moves target forward as needed. With position
// 0x6000 and offset 0xC000 the sum is 0x12000; two steps of 0x8000 leave 0x2000 in the second
// measure after the target. Only sums past the end are carried over; a negative one stays with the
// given measure.
bool CMidiChunk::FindPasteTarget(CMeasure*& target, int32_t positionOffset, int32_t& time) const {
    // Added in 64 bits, so that a large position and offset cannot overflow.
    int64_t position = int64_t(GetPosition()) + positionOffset;
    // A sum of exactly 0x8000 still belongs to this measure, as its end.
    while (target && position > kPositionEnd) {
        target = target->GetNext();
        position -= kPositionEnd;
    }
    // Null either from the start or because the staff ran out of measures; time is then left
    // untouched.
    if (!target)
        return false;
    time = PositionToTime(target, int32_t(position));
    return true;
}

// The frame shared by the PasteCopy methods. The caller's make function receives the measure and
// time that were found, not the ones it started from, and calls the insert function of its class.
template <typename Make>
void CMidiChunk::PasteWith(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                           int32_t positionOffset, Make make) const {
    int32_t time = 0;
    if (!transaction || !FindPasteTarget(target, positionOffset, time))
        return;
    // A new id is drawn only once a target is known. A copy that could not be made is not entered
    // in the paste map.
    if (CScoreObject* copy = make(transaction, target, transaction->NewObjectId(), time))
        pasteMap.Associate(GetId(), copy);
}

// Moves the chunk to the matching measure of another system and gives it the time there. When the
// move fails, position and time stay as they are.
void CMidiChunk::MoveToSystemTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time) {
    if (!MoveMeasureChunkToSystem(this, transaction, system))
        return;
    // Must follow the move, because GetMeasure has to answer the new measure for the conversion.
    const int32_t position = TimeToPosition(GetMeasure(), time);
    // SetPositionWithUndo would record an unchanged position too, so the comparison is made here;
    // SetFieldWithUndo makes its own for the time.
    if (position != GetPosition())
        SetPositionWithUndo(transaction, position);
    SetFieldWithUndo(transaction, &tagMidiChunkData::time, time);
}

// Changes one number of the record, chosen by a member pointer. The rest is copied from the
// current record, and an equal value leaves no entry in the history.
void CMidiChunk::SetFieldWithUndo(COperationTransaction* transaction, int32_t tagMidiChunkData::*field,
                                  int32_t value) {
    if (m_data.*field == value)
        return;
    tagMidiChunkData data = m_data;
    data.*field = value;
    SetDataWithUndo(transaction, data);
}

// Null when the chunk has no counterpart or when the counterpart is not a track event.
CMidiTrackEvent* CMidiChunk::GetMidiEvent() const {
    return dynamic_cast<CMidiTrackEvent*>(GetCounterpart());
}

// The order has to match WriteBody: measure-chunk body, subtype, time, voice byte, then the fields
// of the class.
void CMidiChunk::Read(CZudReader& reader) {
    CMeasureChunk::Read(reader);
    reader.ReadField(m_data.subtype);
    reader.ReadField(m_data.time);
    // Read through a signed byte so that the sign survives: 0xFF becomes -1. When the field cannot
    // be read, the record keeps the voice it had.
    int8_t voice = -1;
    if (reader.ReadField(voice))
        m_data.voice = voice;
    ReadFields(reader);
}

void CMidiChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU32(uint32_t(m_data.subtype));
    writer.WriteI32(m_data.time);
    // Limited before it is narrowed, since a plain cast would turn 200 into -56. A voice of -1 is
    // written as 0xFF.
    writer.WriteU8(uint8_t(int8_t(std::clamp(m_data.voice, kMinStoredVoice, kMaxStoredVoice))));
    WriteFields(writer);
}

// ---- Channel and key pressure -----------------------------------------------------------------------------

void CChanPressureChunk::SetPressureWithUndo(COperationTransaction* transaction, int32_t pressure) {
    // The pressure sits in second, which leaves first free for the key in the key-pressure chunk.
    SetFieldWithUndo(transaction, &tagMidiChunkData::second, pressure);
}

void CChanPressureChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                   int32_t, int32_t positionOffset) {
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  return InsertChanPressureChunk(tr, measure, id, time, GetVoice(), GetPressure());
              });
}

void CChanPressureChunk::ReadFields(CZudReader& reader) {
    reader.ReadField(Data().second);
}

void CChanPressureChunk::WriteFields(CZudWriter& writer) const {
    writer.WriteI32(GetData().second);
}

void CKeyPressureChunk::SetKeyWithUndo(COperationTransaction* transaction, int32_t key) {
    SetFieldWithUndo(transaction, &tagMidiChunkData::first, key);
}

void CKeyPressureChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                  int32_t, int32_t positionOffset) {
    // Needs its own version: the channel-pressure one would create a chunk of that class and lose
    // the key.
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  return InsertKeyPressureChunk(tr, measure, id, time, GetVoice(), GetPressure(), GetKey());
              });
}

// The pressure comes before the key in the file, so second is read ahead of first.
void CKeyPressureChunk::ReadFields(CZudReader& reader) {
    CChanPressureChunk::ReadFields(reader);
    reader.ReadField(Data().first);
}

void CKeyPressureChunk::WriteFields(CZudWriter& writer) const {
    CChanPressureChunk::WriteFields(writer);
    writer.WriteI32(GetData().first);
}

// ---- Controller -------------------------------------------------------------------------------------------

void CControlEvChunk::SetData(const tagMidiChunkData& data) {
    CMidiChunk::SetData(data);
    if (CMidiControlEvent* event = GetMidiControlEvent())
        RefreshEventFromChunk(event);
}

CMidiControlEvent* CControlEvChunk::GetMidiControlEvent() const {
    const std::vector<tagEventEntry>& events = GetEvents();
    // Null without entries, and also when the first entry holds no event.
    return events.empty() ? nullptr : events.front().event;
}

// Copies controller number and value into the events of all entries, not just the first. The chunk
// itself is not changed.
void CControlEvChunk::ApplyToPlayback() {
    for (const tagEventEntry& entry : GetEvents()) {
        if (!entry.event)
            continue;
        entry.event->SetPrimaryValue(GetData().first);
        entry.event->SetValue(GetData().second);
    }
}

// Works the other way round from the overload above: the given value goes into the chunk's record
// with undo, and the controller number stays as it is.
void CControlEvChunk::ApplyToPlayback(COperationTransaction* transaction, int32_t, int32_t value) {
    SetFieldWithUndo(transaction, &tagMidiChunkData::second, value);
}

void CControlEvChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t,
                                 int32_t time) {
    if (!MoveMeasureChunkToSystem(this, transaction, system))
        return;
    // Set after the move, so a failed move leaves the old time in place.
    SetFieldWithUndo(transaction, &tagMidiChunkData::time, time);
}

void CControlEvChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                int32_t, int32_t positionOffset) {
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  return InsertControlEvChunk(tr, measure, id, time, GetVoice(), GetController(),
                                              GetData().second);
              });
}

void CControlEvChunk::ReadFields(CZudReader& reader) {
    reader.ReadField(Data().first);
    reader.ReadField(Data().second);
}

void CControlEvChunk::WriteFields(CZudWriter& writer) const {
    writer.WriteI32(GetData().first);
    writer.WriteI32(GetData().second);
}

// ---- Meta events ------------------------------------------------------------------------------------------

CMetaEvChunk::CMetaEvChunk(int32_t id, int32_t metaType) : CMidiChunk(id, kTag) {
    // The meta type is kept as the subtype, which the common part of the record stores; ReadFields
    // and WriteFields therefore handle the bytes alone.
    Data().subtype = metaType;
}

std::string CMetaEvChunk::GetText() const {
    const std::vector<uint8_t>& bytes = GetData().data;
    // The bytes carry no terminating zero, so their length is passed along.
    return UndeclaredBytesToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Changes the bytes in place, without undo and without refreshing the playback event;
// SetTextWithUndo takes the route through SetDataWithUndo.
void CMetaEvChunk::SetText(const std::string& text) {
    const std::string bytes = Utf8ToUndeclaredBytes(text);
    Data().data.assign(bytes.begin(), bytes.end());
}

void CMetaEvChunk::SetTextWithUndo(COperationTransaction* transaction, const std::string& text) {
    const std::string bytes = Utf8ToUndeclaredBytes(text);
    SetDataBytesWithUndo(transaction, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Replaces the bytes and keeps the rest of the record. There is no comparison with the old bytes,
// so setting equal ones is recorded too.
void CMetaEvChunk::SetDataBytesWithUndo(COperationTransaction* transaction,
                                        const std::vector<uint8_t>& bytes) {
    tagMidiChunkData data = GetData();
    data.data = bytes;
    SetDataWithUndo(transaction, data);
}

void CMetaEvChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                             int32_t, int32_t positionOffset) {
    // A track name belongs to its staff and is never copied.
    if (GetMetaType() == kMetaTrackName)
        return;
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  // No voice is handed over, so the copy gets the -1 that InsertMetaEvChunk sets.
                  return InsertMetaEvChunk(tr, measure, id, GetMetaType(), time, GetData().data);
              });
}

void CMetaEvChunk::ReadFields(CZudReader& reader) {
    Data().data = reader.ReadByteVector();
}

void CMetaEvChunk::WriteFields(CZudWriter& writer) const {
    writer.WriteByteVector(GetData().data);
}

// ---- Pitch bend and program change
// -------------------------------------------------------------------------

void CPitchBendChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                int32_t, int32_t positionOffset) {
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  return InsertPitchBendChunk(tr, measure, id, time, GetVoice(), GetBendValue());
              });
}

void CPitchBendChunk::ReadFields(CZudReader& reader) {
    reader.ReadField(Data().first);
}

void CPitchBendChunk::WriteFields(CZudWriter& writer) const {
    writer.WriteI32(GetData().first);
}

void CProgramChangeChunk::SetProgramWithUndo(COperationTransaction* transaction, int32_t program) {
    // Limited before the comparison in SetFieldWithUndo: asking for 300 when the program is
    // already 255 then records nothing.
    program = std::clamp(program, 0, kMaxProgram);
    SetFieldWithUndo(transaction, &tagMidiChunkData::first, program);
}

void CProgramChangeChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                    int32_t, int32_t positionOffset) {
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  return InsertProgramChangeChunk(tr, measure, id, time, GetVoice(), GetProgram());
              });
}

void CProgramChangeChunk::ReadFields(CZudReader& reader) {
    // Read through a single byte, the width used in the file; a failed read leaves the program
    // unchanged.
    uint8_t program = 0;
    if (reader.ReadField(program))
        Data().first = program;
}

void CProgramChangeChunk::WriteFields(CZudWriter& writer) const {
    // Without the limit, the cast would write 256 as 0; it is written as 255 instead.
    writer.WriteU8(uint8_t(std::clamp(GetData().first, 0, kMaxProgram)));
}

// ---- System-exclusive messages ----------------------------------------------------------------------------

CSysExEvChunk::CSysExEvChunk(int32_t id, int32_t status) : CMidiChunk(id, kTag) {
    // The status is kept as the subtype and is saved with the common part, as the meta type is.
    Data().subtype = status;
}

void CSysExEvChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                              int32_t, int32_t positionOffset) {
    PasteWith(target, transaction, pasteMap, positionOffset,
              [&](COperationTransaction* tr, CMeasure* measure, int32_t id, int32_t time) {
                  return InsertSysExEvChunk(tr, measure, id, GetEventSubtype(), time, GetData().data);
              });
}

void CSysExEvChunk::ReadFields(CZudReader& reader) {
    Data().data = reader.ReadByteVector();
}

void CSysExEvChunk::WriteFields(CZudWriter& writer) const {
    writer.WriteByteVector(GetData().data);
}

// ---- Insert operations ------------------------------------------------------------------------------------

CChanPressureChunk* InsertChanPressureChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                            int32_t time, int32_t voice, int32_t pressure) {
    // Nothing is inserted without a transaction. One that keeps no history is accepted, and the
    // chunk is then created directly.
    if (!transaction)
        return nullptr;
    return InsertMidiChunk<CChanPressureChunk>(transaction, measure, id, 0,
                                               MakeRecord(time, voice, 0, pressure));
}

CKeyPressureChunk* InsertKeyPressureChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                          int32_t time, int32_t voice, int32_t pressure, int32_t key) {
    if (!transaction)
        return nullptr;
    // The record takes the key first and the pressure second, the reverse of this function's
    // parameters.
    return InsertMidiChunk<CKeyPressureChunk>(transaction, measure, id, 0,
                                              MakeRecord(time, voice, key, pressure));
}

CControlEvChunk* InsertControlEvChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                      int32_t time, int32_t voice, int32_t controller, int32_t value) {
    if (!transaction)
        return nullptr;
    return InsertMidiChunk<CControlEvChunk>(transaction, measure, id, 0,
                                            MakeRecord(time, voice, controller, value));
}

CMetaEvChunk* InsertMetaEvChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                int32_t metaType, int32_t time, const std::vector<uint8_t>& data) {
    // Meta events take no voice from the caller; -1 is stored instead.
    tagMidiChunkData record = MakeRecord(time, -1, 0, 0);
    record.data = data;
    // The meta type travels as the subtype. The record is moved so that its bytes are not copied
    // again.
    return InsertMidiChunk<CMetaEvChunk>(transaction, measure, id, metaType, std::move(record));
}

CMetaEvChunk* InsertMetaTextChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                  int32_t metaType, int32_t time, const std::string& text) {
    // Uses the same conversion as SetText, so GetText can turn the bytes back into the text.
    const std::string bytes = Utf8ToUndeclaredBytes(text);
    return InsertMetaEvChunk(transaction, measure, id, metaType, time,
                             std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

CPitchBendChunk* InsertPitchBendChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                      int32_t time, int32_t voice, int32_t bendValue) {
    if (!transaction)
        return nullptr;
    return InsertMidiChunk<CPitchBendChunk>(transaction, measure, id, 0,
                                            MakeRecord(time, voice, bendValue, 0));
}

CProgramChangeChunk* InsertProgramChangeChunk(COperationTransaction* transaction, CMeasure* measure,
                                              int32_t id, int32_t time, int32_t voice, int32_t program) {
    if (!transaction)
        return nullptr;
    // The program is limited before the record is built, so an operation in the history also holds
    // a value that fits the stored byte.
    return InsertMidiChunk<CProgramChangeChunk>(
        transaction, measure, id, 0, MakeRecord(time, voice, std::clamp(program, 0, kMaxProgram), 0));
}

CSysExEvChunk* InsertSysExEvChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                  int32_t status, int32_t time, const std::vector<uint8_t>& data) {
    if (!transaction)
        return nullptr;
    tagMidiChunkData record = MakeRecord(time, -1, 0, 0);
    record.data = data;
    return InsertMidiChunk<CSysExEvChunk>(transaction, measure, id, status, std::move(record));
}

// ---- Playback partners ------------------------------------------------------------------------------------

CMidiChannelPressure* CChanPressureChunk::GetMidiChannelPressure() const {
    // This getter and the ones below narrow the chunk's one counterpart to the event class that
    // belongs to the chunk. They give null when there is no counterpart or it is of another class,
    // so callers have to check. Controllers use their list of entries instead.
    return dynamic_cast<CMidiChannelPressure*>(GetCounterpart());
}

CMidiKeyPressure* CKeyPressureChunk::GetMidiKeyPressure() const {
    return dynamic_cast<CMidiKeyPressure*>(GetCounterpart());
}

CMidiMetaEvent* CMetaEvChunk::GetMidiMetaEvent() const {
    return dynamic_cast<CMidiMetaEvent*>(GetCounterpart());
}

CMidiPitchBend* CPitchBendChunk::GetMidiPitchBend() const {
    return dynamic_cast<CMidiPitchBend*>(GetCounterpart());
}

CMidiProgramChange* CProgramChangeChunk::GetMidiProgramChange() const {
    return dynamic_cast<CMidiProgramChange*>(GetCounterpart());
}

CMidiSysExEvent* CSysExEvChunk::GetMidiSysExEvent() const {
    return dynamic_cast<CMidiSysExEvent*>(GetCounterpart());
}
