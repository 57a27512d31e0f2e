// Undoable changes, removals and insertions of the program-change, pitch-bend, meta and system-exclusive
// events. An event whose sequence is linked to a score changes through its score partner (the partner's own
// undoable edit, which the event follows through the link); an unlinked event records its own MIDI
// operation. Insertions into a measure linked to a score measure insert the score's symbol instead and
// answer its MIDI partner.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiEventInsertion.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/TempoChange.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/OpStaffNameAbbr.h"
#include "score/undo/OperationTransaction.h"

namespace {

// These two labels are handed to each CMidiUndoGroup opened here: the first by insertions, the
// second by removals. Nested groups, such as a text event's removal inside an instrument name's,
// pass the same label as the outer one.
constexpr uint32_t kLabelInsertEvent = 44181;
constexpr uint32_t kLabelDeleteEvent = 44182;

// An event whose partner is a MIDI-event chunk deletes itself through the score (the chunk's undoable
// removal takes the event with it). False for other events.
bool RemoveThroughChunk(CMidiTrackEvent* event, COperationTransaction* transaction) {
    // An event with no partner yields a null pointer from the cast, so it answers false just like
    // an event whose partner is some other kind of symbol. Callers then go on with the plain MIDI
    // removal.
    auto* chunk = dynamic_cast<CMidiChunk*>(event->GetCounterpart());
    if (!chunk)
        return false;
    // The removal takes the event away along with its chunk, so a caller that gets true must
    // return at once and not touch the event again.
    chunk->DeleteWithUndo(transaction, 0);
    return true;
}

// Before an unlinked event is deleted, its values are recorded as a change to themselves: undoing the
// deletion re-creates a blank event of the kind, and undoing this change gives it its values back.
void RecordValuesForUndo(CMidiTrackEvent* event, COperationTransaction* transaction) {
    // Without a recording transaction there is nothing to undo, and an event outside a measure is
    // skipped as well. Callers must run this before the removal: operations are undone in reverse
    // order, so the change has to enter the transaction first to be undone last.
    if (!IsRecording(transaction) || !event->GetMeasure())
        return;
    std::unique_ptr<COperation> operation;
    // The first matching class decides which operation is recorded, and each one is given the
    // event's present values. The text branch names CMidiMetaText::GetText explicitly, because a
    // track-name event overrides GetText and would answer the track's name instead of its own
    // stored text. Program changes have no branch here, since their Remove records its own
    // operation.
    if (auto* bend = dynamic_cast<CMidiPitchBend*>(event))
        operation = std::make_unique<COpMidiPitchBendChg>(bend, bend->GetBend());
    else if (auto* data = dynamic_cast<CMidiMetaData*>(event))
        operation = std::make_unique<COpMidiMetaDataChg>(data, data->GetData());
    else if (auto* number = dynamic_cast<CMidiMetaNumber*>(event))
        operation = std::make_unique<COpMidiMetaNumberChg>(number, number->GetNumber());
    else if (auto* smpte = dynamic_cast<CMidiMetaSMPTE*>(event))
        operation = std::make_unique<COpMidiSMPTEChg>(smpte, smpte->GetOffsetWord(), smpte->GetOffsetByte());
    else if (auto* tempo = dynamic_cast<CMidiTempo*>(event))
        operation = std::make_unique<COpMidiTempoChg>(tempo, tempo->GetTempo());
    else if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(event))
        operation = std::make_unique<COpMidiKeySignatureChg>(key, key->GetSharps(), key->GetMode());
    else if (auto* text = dynamic_cast<CMidiMetaText*>(event))
        operation = std::make_unique<COpMidiTextChg>(text, text->CMidiMetaText::GetText());
    else if (auto* sysEx = dynamic_cast<CMidiSysExEvent*>(event))
        operation = std::make_unique<COpMidiSysExChg>(sysEx, sysEx->GetData());
    // An event of a class without a branch above leaves the pointer empty and records no value
    // change; its removal still goes ahead in the caller.
    if (operation)
        transaction->Add(std::move(operation));
}

} // namespace

// ---- CMidiProgramChange and CMidiPitchBend

int32_t CMidiProgramChange::GetProgram() const {
    // A program change that follows its instrument keeps no number of its own: the answer is read
    // from the instrument on each call, and is 0 when there is no instrument. Otherwise the
    // event's stored value counts.
    if (m_followsInstrument)
        return GetInstrument() ? int32_t(GetInstrument()->GetProgram()) : 0;
    return GetPrimaryValue();
}

void CMidiProgramChange::ReassignInstrument(COperationTransaction* transaction) {
    // Works on the whole part rather than on this event alone. An event outside a track, or a
    // track outside a part, leaves everything unchanged.
    CMidiTrack* track = GetTrack();
    if (CMidiPart* part = track ? track->GetPart() : nullptr)
        part->ReassignInstruments(transaction);
}

bool CMidiProgramChange::Remove(COperationTransaction* transaction) {
    // The score partner is tested before the follow-the-instrument rule, so a program change that
    // has a chunk can be deleted even on a staff's track.
    if (dynamic_cast<CProgramChangeChunk*>(GetCounterpart())) {
        CMidiUndoGroup group(transaction, kLabelDeleteEvent);
        return RemoveThroughChunk(this, transaction);
    }
    // The automatic program change of a staff's track stays as long as the staff uses the instrument.
    CMidiTrack* track = GetTrack();
    // Answers false with nothing recorded, and the undo group is opened only after this point, so
    // a refused removal opens no group.
    if (track && track->GetStaff() && m_followsInstrument)
        return false;
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // The same self-change as in RecordValuesForUndo, but with two values: the current program and
    // whether the event follows its instrument. It must be added before the base removal, so that
    // undo first brings the event back and then restores both.
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpMidiPChChg>(this, GetProgram(), m_followsInstrument));
    return CMidiEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiProgramChange::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                                int32_t time) {
    // A copy put into a measure without a score measure, or given no measure, is inserted as
    // unlinked. InsertProgramChange then takes the program from the instrument passed here.
    return InsertProgramChange(transaction, measure, time, GetInstrument(),
                               !measure || !measure->GetScoreMeasure());
}

bool CMidiProgramChange::ChangeProgram(COperationTransaction* transaction, int32_t program) {
    // Compares with the effective program, which for a following event is the instrument's. An
    // equal value counts as success and records nothing.
    if (program == GetProgram())
        return true;
    // The edit goes to the instrument, because GetProgram would ignore a number stored in the
    // event. The value is clamped before it is narrowed to a byte: 200 becomes 127 and -5 becomes
    // 0. Without an instrument the change fails.
    if (m_followsInstrument) {
        CMidiInstrument* instrument = GetInstrument();
        return instrument && instrument->ChangeProgram(transaction, uint8_t(std::clamp(program, 0, 127)));
    }
    if (auto* chunk = dynamic_cast<CProgramChangeChunk*>(GetCounterpart())) {
        chunk->SetProgramWithUndo(transaction, program);
        return true;
    }
    // The last argument is false, so the event keeps a program of its own after the change; a
    // following event never gets this far.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiPChChg>(this, program, false));
    SetProgram(program);
    return true;
}

bool CMidiPitchBend::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // If the chunk takes the event with it, no values are recorded here, as the chunk's own
    // undoable removal covers them. Only an event without such a chunk needs the recorded
    // self-change and the base removal.
    if (RemoveThroughChunk(this, transaction))
        return true;
    RecordValuesForUndo(this, transaction);
    return CMidiEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiPitchBend::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                            int32_t time) {
    return InsertPitchBend(transaction, measure, time, GetInstrument(), GetBend());
}

bool CMidiPitchBend::ChangeValue(COperationTransaction* transaction, int32_t bend) {
    if (bend == GetBend())
        return true;
    if (auto* chunk = dynamic_cast<CPitchBendChunk*>(GetCounterpart())) {
        // The chunk's data is a pair of which only the first member is the bend. Copying the pair
        // and replacing that member keeps the second one as it was.
        auto data = chunk->GetData();
        data.first = bend;
        chunk->SetDataWithUndo(transaction, data);
        return true;
    }
    // Adding the operation is the whole edit while recording; the direct assignment below is for
    // calls without undo and must not run as well.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiPitchBendChg>(this, bend));
    SetPrimaryValue(bend);
    return true;
}

CMidiPitchBend* InsertPitchBend(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                CMidiInstrument* instrument, int32_t bend) {
    // The two callbacks cover the two kinds of target. The first inserts the score chunk with its
    // bend already set and hands back the chunk's MIDI partner; the second fills in a bare MIDI
    // event through its own change methods, so those edits reach the transaction too.
    return InsertEventOrScoreChunk<CMidiPitchBend>(
        transaction, measure, instrument, time, CMidiTrackEvent::kStatusPitchBend, 0, true,
        [&](const ScoreTarget& target, CMidiPitchBend*& partner) {
            CPitchBendChunk* chunk =
                InsertPitchBendChunk(transaction, target.measure, target.id, target.time, target.voice, bend);
            // The partner is read from the chunk and not created here. The return value reports
            // only whether the chunk was inserted.
            partner = chunk ? chunk->GetMidiPitchBend() : nullptr;
            return chunk != nullptr;
        },
        [&](CMidiPitchBend* event) {
            event->ChangeInstrument(transaction, instrument);
            event->ChangeValue(transaction, bend);
        });
}

CMidiProgramChange* InsertProgramChange(COperationTransaction* transaction, CMidiMeasure* measure,
                                        int32_t time, CMidiInstrument* instrument, bool unlinked) {
    // The program is read once, before the insertion, so the score chunk and the plain event are
    // given the same number. Without an instrument it is 0.
    const int32_t program = instrument ? int32_t(instrument->GetProgram()) : 0;
    // The negated flag is passed where the other insertions pass true, so a caller can ask for a
    // plain MIDI event by setting unlinked.
    return InsertEventOrScoreChunk<CMidiProgramChange>(
        transaction, measure, instrument, time, CMidiTrackEvent::kStatusProgram, 0, !unlinked,
        [&](const ScoreTarget& target, CMidiProgramChange*& partner) {
            CProgramChangeChunk* chunk = InsertProgramChangeChunk(transaction, target.measure, target.id,
                                                                  target.time, target.voice, program);
            partner = chunk ? chunk->GetMidiProgramChange() : nullptr;
            return chunk != nullptr;
        },
        [&](CMidiProgramChange* event) {
            event->ChangeInstrument(transaction, instrument);
            // One operation carries both the program and the flag, so a single undo step covers
            // the pair. The other branch sets the same two values directly. With unlinked true the
            // event follows its instrument, and later program edits go to that instrument.
            if (IsRecording(transaction)) {
                transaction->Add(std::make_unique<COpMidiPChChg>(event, program, unlinked));
            } else {
                event->SetProgram(program);
                event->SetUpdatesInstrument(unlinked);
            }
        });
}

// ---- Meta events: the common behaviour

bool CMidiMetaEvent::IsScoreLinkedMeasure(const CMidiMeasure* measure) {
    // Both links are required: the system to a score system and the measure to a score measure. A
    // null measure or a measure without a system answers false, so callers may pass either and may
    // use the measure's system after a true answer.
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    return system && system->GetScoreSystem() && measure->GetScoreMeasure();
}

CMetaEvChunk* CMidiMetaEvent::PushDataToPartner(COperationTransaction* transaction) {
    // The bytes come from GetData, which encodes the event's current value. Callers therefore
    // store the new value in the event first; pushing before that would write the old value into
    // the score. Null means the event has no meta chunk as its partner, and nothing was changed.
    auto* chunk = dynamic_cast<CMetaEvChunk*>(GetCounterpart());
    if (chunk)
        chunk->SetDataBytesWithUndo(transaction, GetData());
    return chunk;
}

bool CMidiMetaEvent::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // The score is tried first. Recording the values and removing the event directly is only for
    // an event that no MIDI chunk stands for.
    if (RemoveThroughChunk(this, transaction))
        return true;
    RecordValuesForUndo(this, transaction);
    return CMidiTrackEvent::Remove(transaction);
}

CMidiMetaEvent* InsertMetaChunk(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                                int32_t time, const std::vector<uint8_t>& payload) {
    // Answers null for an unlinked measure and does not fall back to a plain MIDI event. The typed
    // insertions below test the same condition first and choose their own plain path.
    if (!CMidiMetaEvent::IsScoreLinkedMeasure(measure))
        return nullptr;
    // A new object id is drawn only when there is a transaction; a call without one passes 0.
    const int32_t id = transaction ? transaction->NewObjectId() : 0;
    const int32_t duration = measure->GetSystem()->TicksToDuration(time);
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    CMetaEvChunk* chunk =
        InsertMetaEvChunk(transaction, measure->GetScoreMeasure(), id, metaType, duration, payload);
    if (!chunk) {
        // The group is told of the failure before it goes out of scope, so it does not close as if
        // the insertion had worked.
        group.Fail();
        return nullptr;
    }
    // The event answered is the partner the chunk already holds. Callers cast it to the class they
    // expect and get null if it is of another class.
    return chunk->GetMidiMetaEvent();
}

namespace {

// The shared step of the plain meta insertions: the event of the type at the time, cast to its class.
template <class T>
T* InsertMetaEvent(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time, int32_t type) {
    // The cast gives null both when nothing was inserted and when the inserted event is not of
    // class T, so callers test the pointer before they set a value. No undo group is opened here;
    // the caller's group has to span the insertion and the value change.
    return dynamic_cast<T*>(InsertMidiEvent(transaction, measure, time, CMidiTrackEvent::kStatusMeta, type));
}

} // namespace

// ---- CMidiMetaData, CMidiMetaEOT, CMidiMetaNumber, CMidiMetaSMPTE

CMidiTrackEvent* CMidiMetaData::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                           int32_t time) {
    // The original's meta type and bytes are passed on, and the target measure decides whether the
    // copy becomes a score chunk or a plain event.
    return InsertMetaData(transaction, GetMetaType(), measure, time, m_data);
}

bool CMidiMetaData::ChangeData(COperationTransaction* transaction, const std::vector<uint8_t>& bytes) {
    if (bytes == m_data)
        return true;
    // The bytes are stored first because PushDataToPartner reads them back through GetData. This
    // branch records no MIDI operation: undo belongs to the chunk's own edit, and a second record
    // would cover the same change twice.
    if (dynamic_cast<CMetaEvChunk*>(GetCounterpart())) {
        m_data = bytes;
        PushDataToPartner(transaction);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiMetaDataChg>(this, bytes));
    m_data = bytes;
    return true;
}

CMidiMetaData* InsertMetaData(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                              int32_t time, const std::vector<uint8_t>& payload) {
    // No group is opened on this path, as InsertMetaChunk opens its own.
    if (CMidiMetaEvent::IsScoreLinkedMeasure(measure))
        return dynamic_cast<CMidiMetaData*>(InsertMetaChunk(transaction, metaType, measure, time, payload));
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    // The event is created without its payload and filled in by ChangeData within the same group.
    // A payload equal to what the new event already holds adds no second operation.
    auto* event = InsertMetaEvent<CMidiMetaData>(transaction, measure, time, metaType);
    if (event)
        event->ChangeData(transaction, payload);
    return event;
}

CMidiMetaEOT* InsertEndOfTrack(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time) {
    // There is no score branch here: the event goes straight into the MIDI measure, and with no
    // value to set the insertion is the whole edit.
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    return InsertMetaEvent<CMidiMetaEOT>(transaction, measure, time, CMidiTrackEvent::kMetaEndOfTrack);
}

CMidiTrackEvent* CMidiMetaNumber::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                             int32_t time) {
    return InsertMetaNumber(transaction, GetMetaType(), measure, time, m_number);
}

bool CMidiMetaNumber::ChangeValue(COperationTransaction* transaction, int32_t value) {
    if (value == m_number)
        return true;
    // Same order as for raw data: the number is stored, then encoded by GetData and pushed to the
    // chunk, whose undoable edit stands for both.
    if (dynamic_cast<CMetaEvChunk*>(GetCounterpart())) {
        m_number = value;
        PushDataToPartner(transaction);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiMetaNumberChg>(this, value));
    m_number = value;
    return true;
}

CMidiMetaNumber* InsertMetaNumber(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                                  int32_t time, int32_t value) {
    if (CMidiMetaEvent::IsScoreLinkedMeasure(measure)) {
        // The scratch event is never inserted. It only encodes the number, so that the chunk
        // receives the very bytes an event with this value answers from GetData.
        CMidiMetaNumber scratch(-1, 0, metaType);
        scratch.SetNumber(value);
        return dynamic_cast<CMidiMetaNumber*>(
            InsertMetaChunk(transaction, metaType, measure, time, scratch.GetData()));
    }
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    // The new event has its type but not yet the requested number; ChangeValue sets it and records
    // the change if the transaction is recording.
    auto* event = InsertMetaEvent<CMidiMetaNumber>(transaction, measure, time, metaType);
    if (event)
        event->ChangeValue(transaction, value);
    return event;
}

CMidiTrackEvent* CMidiMetaSMPTE::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                            int32_t time) {
    return InsertSmpteOffset(transaction, measure, time, GetOffsetWord(), m_fraction);
}

bool CMidiMetaSMPTE::ChangeOffset(COperationTransaction* transaction, uint32_t word, uint8_t fraction) {
    // The offset is held in two parts, a word and a separate fraction byte, and both must match
    // for the edit to be skipped.
    if (word == GetOffsetWord() && fraction == m_fraction)
        return true;
    if (dynamic_cast<CMetaEvChunk*>(GetCounterpart())) {
        // Both parts are set in one call before the push, so the chunk never receives a new word
        // with an old fraction.
        SetOffset(word, fraction);
        PushDataToPartner(transaction);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiSMPTEChg>(this, word, fraction));
    SetOffset(word, fraction);
    return true;
}

CMidiMetaSMPTE* InsertSmpteOffset(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                  uint32_t word, uint8_t fraction) {
    if (CMidiMetaEvent::IsScoreLinkedMeasure(measure)) {
        // A scratch event encodes the offset into payload bytes, as for the numbers. The type 0x54
        // is the SMPTE offset of Standard MIDI Files, and the plain path below must use the same
        // one.
        CMidiMetaSMPTE scratch(-1);
        scratch.SetOffset(word, fraction);
        return dynamic_cast<CMidiMetaSMPTE*>(
            InsertMetaChunk(transaction, 0x54, measure, time, scratch.GetData()));
    }
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    auto* event = InsertMetaEvent<CMidiMetaSMPTE>(transaction, measure, time, 0x54);
    if (event)
        event->ChangeOffset(transaction, word, fraction);
    return event;
}

// ---- CMidiTempo, CMidiTimeSignature, CMidiMetaKeySignature

bool CMidiTempo::ChangeTempo(COperationTransaction* transaction, int32_t microseconds) {
    // Tempo is stored as microseconds per quarter note, so 500000 stands for 120 BPM (60000000 /
    // 500000). The partners below are given the converted value instead. Three cases are tried in
    // order: a tempo symbol in the score, the score's default tempo, and the event alone.
    if (microseconds == m_tempo)
        return true;
    // m_tempo is left alone here, because the event takes its new value from the score partner
    // through the link.
    if (auto* partner = dynamic_cast<ITempoChange*>(GetCounterpart())) {
        partner->SetTempoWithUndo(transaction, ConvertTempo(microseconds));
        return true;
    }
    // Reached only when no tempo symbol is the partner. A sequence without a score falls through
    // and changes its default tempo like an ordinary event.
    CMidi* midi = GetMidi();
    if (midi && midi->GetDefaultTempo() == this && midi->GetScore()) {
        // The score's default tempo, a quarter at the BPM; the sequence follows it.
        return midi->GetScore()->SetDefaultTempo(transaction, 4, 0, ConvertTempo(microseconds));
    }
    // An event that is not in a measure is changed directly even while recording, and leaves
    // nothing to undo.
    if (IsRecording(transaction) && GetMeasure())
        return transaction->Add(std::make_unique<COpMidiTempoChg>(this, microseconds));
    m_tempo = microseconds;
    return true;
}

bool CMidiTempo::ChangeTime(COperationTransaction* transaction, int32_t tick) {
    auto* partner = dynamic_cast<ITempoChange*>(GetCounterpart());
    CMidiTrack* track = GetTrack();
    // The base class moves the event unless there is both a score partner to move and a track
    // through which to find the target system.
    if (!partner || !track)
        return CMidiMetaEvent::ChangeTime(transaction, tick);
    if (tick == GetTime())
        return true;
    // The target system is looked up by tick, so a tempo can move into another system. If there is
    // no part or no system for that tick, the call fails before the partner is touched.
    CMidiPart* part = track->GetPart();
    CMidiSystem* system = part ? part->FindSystemAt(tick, false) : nullptr;
    if (!system)
        return false;
    // The tick counts from the start of the sequence while the partner wants a duration within its
    // system. With a system starting at tick 3840, tick 5000 is passed on as 1160 ticks converted
    // to a duration.
    partner->MoveToTime(transaction, system, system->TicksToDuration(tick - system->GetStartTick()));
    return true;
}

bool CMidiTempo::Remove(COperationTransaction* transaction) {
    // The partner has to pass both casts: ITempoChange shows that it is a tempo symbol, and
    // CMeasureChunk supplies the undoable deletion. Any other partner is left to the base removal,
    // which handles MIDI chunks.
    if (auto* partner = dynamic_cast<CMeasureChunk*>(GetCounterpart());
        partner && dynamic_cast<ITempoChange*>(GetCounterpart())) {
        CMidiUndoGroup group(transaction, kLabelDeleteEvent);
        return partner->DeleteWithUndo(transaction, 0);
    }
    return CMidiMetaEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiTempo::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                        int32_t time) {
    return InsertTempo(transaction, measure, time, m_tempo);
}

CMidiTempo* InsertTempo(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                        int32_t microseconds) {
    // The score path needs both the score system and the score measure. The null checks let a
    // missing measure fall through to the plain insertion.
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    CSystem* scoreSystem = system ? system->GetScoreSystem() : nullptr;
    CMeasure* scoreMeasure = measure ? measure->GetScoreMeasure() : nullptr;
    if (scoreSystem && scoreMeasure) {
        // A hidden metronome mark of a quarter at the BPM; the score link gives it its MIDI tempo event.
        CMidiUndoGroup group(transaction, kLabelInsertEvent);
        const int32_t id = transaction ? transaction->NewObjectId() : 0;
        // A tempo mark is inserted by position in its measure, not by time as the meta chunks are,
        // so the ticks become a duration first and then a position.
        const int32_t position = scoreMeasure->GetPositionAtTime(system->TicksToDuration(time));
        CTempoMarkChunk* mark = InsertTempoMark(transaction, scoreMeasure, position, id);
        if (!mark) {
            group.Fail();
            return nullptr;
        }
        // Tempo and visibility are edits of their own after the insertion, and the group opened
        // above spans all three.
        mark->SetTempoWithUndo(transaction, 4, 0, CMidiTempo::ConvertTempo(microseconds));
        mark->SetHiddenWithUndo(transaction, true);
        return dynamic_cast<CMidiTempo*>(mark->GetCounterpart());
    }
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    // The plain event is inserted first and given its tempo by ChangeTempo, which chooses between
    // the default tempo, an undo record and a direct assignment.
    auto* event = InsertMetaEvent<CMidiTempo>(transaction, measure, time, CMidiTrackEvent::kMetaTempo);
    if (event)
        event->ChangeTempo(transaction, microseconds);
    return event;
}

bool CMidiTimeSignature::ChangeSignature(COperationTransaction* transaction, int32_t numerator,
                                         int32_t denominator, int32_t clocks, int32_t thirtySeconds) {
    // The meter is changed for the whole system and not in this event alone, so an event outside a
    // system cannot be changed and answers false.
    CMidiSystem* system = GetSystem();
    if (!system)
        return false;
    int32_t n = 0, d = 0, c = 0, t = 0;
    GetSignature(n, d, c, t);
    // All four values must match for the edit to be skipped. The same meter with a different clock
    // count is still a change.
    if (n == numerator && d == denominator && c == clocks && t == thirtySeconds)
        return true;
    system->ChangeTimeSignature(transaction, numerator, denominator, clocks, thirtySeconds);
    // The score's event times depend on the meter, so they are computed again after the change;
    // doing it earlier would use the old meter.
    if (CSystem* score = system->GetScoreSystem())
        score->ComputeEventTimes(false);
    return true;
}

bool CMidiTimeSignature::Remove(COperationTransaction* transaction) {
    CMidiSystem* system = GetSystem();
    if (system && system->GetScoreSystem()) {
        // The meter belongs to the score system; its time-signature symbol deletes itself.
        CTimeSignatureChunk* symbol = system->GetScoreSystem()->GetTimeSignature();
        // A score system without a time-signature symbol answers false, and the MIDI event is not
        // removed on its own.
        return symbol && symbol->DeleteWithUndo(transaction, 0);
    }
    return CMidiMetaEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiTimeSignature::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                                int32_t time) {
    // The copy carries the clock and thirty-second values along with the meter, so nothing falls
    // back to a default.
    int32_t n = 0, d = 0, c = 0, t = 0;
    GetSignature(n, d, c, t);
    return InsertTimeSignature(transaction, measure, time, n, d, c, t);
}

CMidiTimeSignature* InsertTimeSignature(COperationTransaction* transaction, CMidiMeasure* measure,
                                        int32_t time, int32_t numerator, int32_t denominator, int32_t clocks,
                                        int32_t thirtySeconds) {
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    // Only the system's link is tested here. In a linked system the measure and time merely lead
    // to the system: the meter is changed for the system as a whole, and the event that change
    // answers is returned.
    if (system && system->GetScoreSystem())
        return system->ChangeTimeSignature(transaction, numerator, denominator, clocks, thirtySeconds);
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    auto* event =
        InsertMetaEvent<CMidiTimeSignature>(transaction, measure, time, CMidiTrackEvent::kMetaTimeSignature);
    // The new event passes its values on to its system, so the plain path also ends in the
    // system's ChangeTimeSignature unless the event already has these values.
    if (event)
        event->ChangeSignature(transaction, numerator, denominator, clocks, thirtySeconds);
    return event;
}

namespace {

// The score measure's key signature for a sharps count (negative: flats), without propagation.
bool SetScoreKey(COperationTransaction* transaction, CMeasure* measure, int32_t sharps) {
    // The count is passed as a positive number and the direction as the kind: -3 gives 3 with
    // 0x20, 2 gives 2 with 0x80. Zero falls on the 0x20 side.
    const uint8_t kind = sharps < 1 ? 0x20 : 0x80;
    return measure->SetKeySignature(transaction, sharps < 0 ? -sharps : sharps, kind, false) != nullptr;
}

} // namespace

bool CMidiMetaKeySignature::ChangeKey(COperationTransaction* transaction, int32_t sharps, int32_t mode) {
    // The given mode is reduced to 0 or 1 before the comparison, with only 1 counting as 1.
    if (sharps == m_sharps && (mode == 1 ? 1 : 0) == m_mode)
        return true;
    CMidiMeasure* measure = GetMeasure();
    // The score measure receives the sharps but not the mode, since SetScoreKey has no argument
    // for it. That is why the event goes on to record or store both values itself, unlike in
    // ChangeSharps.
    if (CMeasure* score = measure ? measure->GetScoreMeasure() : nullptr)
        SetScoreKey(transaction, score, sharps);
    if (IsRecording(transaction) && GetMeasure())
        return transaction->Add(std::make_unique<COpMidiKeySignatureChg>(this, sharps, mode));
    SetSharps(sharps);
    SetMode(mode);
    return true;
}

bool CMidiMetaKeySignature::ChangeSharps(COperationTransaction* transaction, int32_t sharps) {
    CMidiMeasure* measure = GetMeasure();
    // One exit serves two cases: false for an event without a measure, true for a count that is
    // already set.
    if (!measure || sharps == m_sharps)
        return measure != nullptr;
    // With a score measure the edit ends here. The event neither stores the count nor records an
    // operation, but follows the score's key signature through the link.
    if (CMeasure* score = measure->GetScoreMeasure())
        return SetScoreKey(transaction, score, sharps);
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiKeySignatureChg>(this, sharps, m_mode));
    SetSharps(sharps);
    return true;
}

bool CMidiMetaKeySignature::ChangeMode(COperationTransaction* transaction, int32_t mode) {
    // Every nonzero mode becomes 1, so 7 and 1 are the same request. In MIDI, 0 is major and 1 is
    // minor.
    mode = mode ? 1 : 0;
    if (!GetMeasure() || mode == m_mode)
        return GetMeasure() != nullptr;
    // The score measure is not touched even when there is one; the mode is an edit of the MIDI
    // event alone. The operation takes both values, so the current sharps are passed along
    // unchanged.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiKeySignatureChg>(this, m_sharps, mode));
    SetMode(mode);
    return true;
}

bool CMidiMetaKeySignature::Remove(COperationTransaction* transaction) {
    CMidiMeasure* measure = GetMeasure();
    // In a linked measure the key belongs to the score, so its symbol is deleted in place of the
    // event. The answer is false when the measure has no key signature symbol.
    if (CMeasure* score = measure ? measure->GetScoreMeasure() : nullptr)
        return score->GetKeySignature() && score->GetKeySignature()->DeleteWithUndo(transaction, 0);
    return CMidiMetaEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiMetaKeySignature::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                                   int32_t time) {
    return InsertKeySignature(transaction, measure, time, m_sharps, m_mode);
}

CMidiMetaKeySignature* InsertKeySignature(COperationTransaction* transaction, CMidiMeasure* measure,
                                          int32_t time, int32_t sharps, int32_t mode) {
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (system && system->GetScoreSystem()) {
        // A linked system whose measure has no score measure answers null and does not fall back
        // to a plain event. The setter's result is used only as success or failure, so the event
        // is then looked up in the measure.
        if (!measure->GetScoreMeasure() || !measure->SetKeySignatureWithUndo(transaction, sharps, mode != 0))
            return nullptr;
        return dynamic_cast<CMidiMetaKeySignature*>(
            measure->FindNext(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaKeySignature));
    }
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    auto* event = InsertMetaEvent<CMidiMetaKeySignature>(transaction, measure, time,
                                                         CMidiTrackEvent::kMetaKeySignature);
    // The plain event starts without the requested key; ChangeKey sets sharps and mode together,
    // in one operation when recording.
    if (event)
        event->ChangeKey(transaction, sharps, mode);
    return event;
}

// ---- Text events

bool CMidiMetaText::ChangeText(COperationTransaction* transaction, const std::string& text) {
    // The text is stored before the push, because the chunk receives the bytes GetData makes from
    // it. GetText is also what a subclass may override, so the comparison is with the text shown
    // and not always with the stored one.
    if (dynamic_cast<CMetaEvChunk*>(GetCounterpart())) {
        if (text == GetText())
            return true;
        SetText(text);
        PushDataToPartner(transaction);
        return true;
    }
    if (text == GetText())
        return true;
    // A text outside a measure is set directly and cannot be undone, as with a tempo.
    if (IsRecording(transaction) && GetMeasure())
        return transaction->Add(std::make_unique<COpMidiTextChg>(this, text));
    SetText(text);
    return true;
}

bool CMidiMetaText::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // Once the chunk has removed the event the function must not go on, as recording the text
    // would need the event.
    if (RemoveThroughChunk(this, transaction))
        return true;
    RecordValuesForUndo(this, transaction);
    return CMidiTrackEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiMetaText::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                           int32_t time) {
    // GetText is asked here and not the stored text, so a subclass that answers something else has
    // to override the copy too, as the track name does.
    return InsertMetaText(transaction, GetMetaType(), measure, time, GetText());
}

CMidiMetaText* InsertMetaText(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                              int32_t time, const std::string& text) {
    if (CMidiMetaEvent::IsScoreLinkedMeasure(measure)) {
        // Encodes the text into payload bytes only and is dropped afterwards; the event that is
        // answered comes from the inserted chunk.
        CMidiMetaText scratch(-1, metaType);
        scratch.SetText(text);
        return dynamic_cast<CMidiMetaText*>(
            InsertMetaChunk(transaction, metaType, measure, time, scratch.GetData()));
    }
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    auto* event = InsertMetaEvent<CMidiMetaText>(transaction, measure, time, metaType);
    if (event)
        event->ChangeText(transaction, text);
    return event;
}

CMidiTrackEvent* CMidiCopyrightText::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                                int32_t time) {
    return dynamic_cast<CMidiCopyrightText*>(InsertMetaText(transaction, 2, measure, time, GetText()));
}

std::string CMidiTrackNameText::GetText() const {
    // On a staff's track the name shown is the track's, which can differ from the text stored in
    // the event. Code that needs the stored text must call CMidiMetaText::GetText, as InsertCopy
    // and RecordValuesForUndo do.
    CMidiTrack* track = GetTrack();
    if (track && track->GetStaff())
        return track->GetName();
    return CMidiMetaText::GetText();
}

void CMidiTrackNameText::SetText(const std::string& text) {
    // The event keeps its own text in every case; the checks that follow decide only whether the
    // track's name changes with it.
    CMidiMetaText::SetText(text);
    CMidiTrack* track = GetTrack();
    if (!track)
        return;
    // A staff's track shows the staff's name; the staff is renamed only by an edit (ChangeText), never by
    // the events the score link builds.
    if (track->GetStaff())
        return;
    // An unlinked track is named by its first name event only.
    CMidiTrackEvent* earlier = track->FindEventBefore(GetTime(), kStatusMeta, kMetaTrackName);
    // The track is renamed when no name event comes earlier or the search answers this very event.
    // With name events at ticks 0 and 480, setting the text of the second leaves the track's name
    // alone.
    if (!earlier || earlier == this)
        track->SetNameRaw(text);
}

bool CMidiTrackNameText::ChangeText(COperationTransaction* transaction, const std::string& text) {
    CMidiTrack* track = GetTrack();
    CStaff* staff = track ? track->GetStaff() : nullptr;
    // With a staff, GetText answers the track's name, so this tests the new text against the name
    // in use. Tracks without a staff go straight to the base method, whose SetText renames the
    // track where this event decides its name.
    if (staff && text != GetText()) {
        if (IsRecording(transaction))
            transaction->Add(std::make_unique<COpStaffNameAbbr>(staff, text, text));
        else
            track->SetName(nullptr, text);
    }
    return CMidiMetaText::ChangeText(transaction, text);
}

CMidiTrackEvent* CMidiTrackNameText::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                                int32_t time) {
    // Copies the event's stored text and not the staff's name that GetText would answer on a
    // linked track.
    return dynamic_cast<CMidiTrackNameText*>(
        InsertMetaText(transaction, kMetaTrackName, measure, time, CMidiMetaText::GetText()));
}

void CMidiTrackNameText::OnTrackUse(CMidiTrack* track, bool /*add*/) {
    // Called once the event is in (or out of) the measure's list: the name events there now decide.
    if (track && !track->GetStaff())
        track->SyncNameFromEvent();
}

bool CMidiInstrumentNameText::ChangeInstrumentLink(COperationTransaction* transaction,
                                                   CMidiInstrument* instrument) {
    // A null instrument clears the link, which is how Remove uses this method. There is no test
    // for an unchanged instrument, so setting the same one again still records an operation.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiTextInstrChg>(this, instrument));
    m_instrument = instrument;
    return true;
}

bool CMidiInstrumentNameText::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // The link is cleared in the same group and before the base removal. Undo therefore brings
    // back the event first and its instrument link last; the other way round there would be no
    // event to link.
    if (m_instrument)
        ChangeInstrumentLink(transaction, nullptr);
    return CMidiMetaText::Remove(transaction);
}

CMidiTrackEvent* CMidiInstrumentNameText::InsertCopy(COperationTransaction* transaction,
                                                     CMidiMeasure* measure, int32_t time) {
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    auto* event = InsertMetaEvent<CMidiInstrumentNameText>(transaction, measure, time, kMetaInstrumentName);
    if (event) {
        // A linked name is copied by its link and an unlinked one by its text, never both.
        if (m_instrument)
            event->ChangeInstrumentLink(transaction, m_instrument);
        else
            event->ChangeText(transaction, GetText());
    }
    return event;
}

bool CMidiLyricText::ChangeText(COperationTransaction* transaction, const std::string& text) {
    // Only a vertical event in the score holds lyrics in this form. Any other partner, or none,
    // gets the ordinary text handling with the text unchanged.
    auto* vertical = dynamic_cast<CVerticalEventChunk*>(GetCounterpart());
    if (!vertical)
        return CMidiMetaText::ChangeText(transaction, text);
    // A syllable continues its word unless the text ends with a space; an empty text is an extender.
    std::string syllable = text;
    // The separator starts as a hyphen, and a trailing space turns it into a word end: "la"
    // becomes "la" with a hyphen, "la " becomes "la" with a word end. Just one space is taken off,
    // so "la" with two spaces keeps one.
    int separator = CVeLyric::kSeparatorHyphen;
    if (!syllable.empty() && syllable.back() == ' ') {
        separator = CVeLyric::kSeparatorWordEnd;
        syllable.pop_back();
    }
    // Tests the text as given and not the shortened syllable. A single space therefore gives an
    // empty syllable with a word end, and only a truly empty text becomes "_".
    if (text.empty())
        syllable = "_";
    const CVeLyric entry(syllable, separator, 0);
    // The comparison is made on the finished lyric entry, so a change of separator alone, such as
    // an added space, still counts as an edit. Only lyric 0 of the vertical event is read and
    // replaced.
    if (vertical->GetLyric(0) == entry)
        return true;
    return vertical->SetLyricWithUndo(transaction, 0, entry);
}

CMidiTrackEvent* CMidiLyricText::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                            int32_t time) {
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    // Type 5 is the lyric of Standard MIDI Files. The event is inserted without looking for a
    // score measure, and ChangeText then edits a score lyric if the new event has one as its
    // partner.
    auto* event = InsertMetaEvent<CMidiLyricText>(transaction, measure, time, 5);
    if (event)
        event->ChangeText(transaction, GetText());
    return event;
}

// ---- System exclusive and system common

bool CMidiSysExEvent::ChangeData(COperationTransaction* transaction, const std::vector<uint8_t>& bytes) {
    if (bytes == m_data)
        return true;
    if (auto* chunk = dynamic_cast<CSysExEvChunk*>(GetCounterpart())) {
        m_data = bytes;
        // The chunk's data holds more than the bytes, so it is copied and only its data member
        // replaced; building it anew would lose the rest.
        auto data = chunk->GetData();
        data.data = bytes;
        chunk->SetDataWithUndo(transaction, data);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiSysExChg>(this, bytes));
    m_data = bytes;
    return true;
}

bool CMidiSysExEvent::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // As for the meta events, the values are recorded only when no chunk takes the event away.
    if (RemoveThroughChunk(this, transaction))
        return true;
    RecordValuesForUndo(this, transaction);
    return CMidiTrackEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiSysExEvent::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                             int32_t time) {
    return InsertSysEx(transaction, measure, time, m_data);
}

CMidiTrackEvent* CMidiSysCommon::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                            int32_t time) {
    return InsertSysCommon(transaction, GetKind(), measure, time, GetData());
}

namespace {

CMidiSysExEvent* InsertSystemEvent(COperationTransaction* transaction, uint32_t status, int32_t kind,
                                   CMidiMeasure* measure, int32_t time, const std::vector<uint8_t>& bytes) {
    // No instrument is involved, so null is passed for it. System exclusive is inserted with 0 in
    // place of its kind, while a system-common event needs the kind to tell it from others with
    // the same status.
    return InsertEventOrScoreChunk<CMidiSysExEvent>(
        transaction, measure, nullptr, time, status, status == CMidiTrackEvent::kStatusSysEx ? 0 : kind, true,
        [&](const ScoreTarget& target, CMidiSysExEvent*& partner) {
            // The chunk gets the kind and the bytes as separate arguments, so the kind must not be
            // put into the bytes on this path.
            CSysExEvChunk* chunk =
                InsertSysExEvChunk(transaction, target.measure, target.id, kind, target.time, bytes);
            partner = chunk ? chunk->GetMidiSysExEvent() : nullptr;
            return chunk != nullptr;
        },
        [&](CMidiSysExEvent* event) {
            // A system-common event's data starts with its kind byte.
            std::vector<uint8_t> data = bytes;
            // The bytes passed in must not contain the kind already, or it would appear twice.
            // Kind 0xF3 with the byte 0x05 is stored as 0xF3 0x05; system-exclusive bytes are
            // stored as given.
            if (status == CMidiTrackEvent::kStatusSysCommon)
                data.insert(data.begin(), uint8_t(kind));
            event->ChangeData(transaction, data);
        });
}

} // namespace

CMidiSysExEvent* InsertSysEx(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                             const std::vector<uint8_t>& bytes) {
    // 0xF0 is the status byte that opens a system-exclusive message. It reaches only the score
    // chunk as its kind and is not put in front of the plain event's data.
    return InsertSystemEvent(transaction, CMidiTrackEvent::kStatusSysEx, 0xF0, measure, time, bytes);
}

CMidiSysCommon* InsertSysCommon(COperationTransaction* transaction, int32_t kind, CMidiMeasure* measure,
                                int32_t time, const std::vector<uint8_t>& bytes) {
    // The shared insertion answers the common class, so the cast gives null when nothing was
    // inserted or the event is not a system-common one.
    return dynamic_cast<CMidiSysCommon*>(
        InsertSystemEvent(transaction, CMidiTrackEvent::kStatusSysCommon, kind, measure, time, bytes));
}
