/*
 * Copies meta events and holds the small value rules of their kinds. Each Clone builds an object
 * of its own class with the same id, takes over the times through CopyTimes and then adds the
 * fields that kind stores itself; the text kinds share CopyTextTo for this. Links that belong to
 * one particular event, such as a tempo's owner sequence, stay behind. The end of track also gets
 * its move and removal here, which go through an undo operation while the transaction records and
 * act directly otherwise.
 */
#include "midi/model/MidiMetaEvents.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/OperationTransaction.h"

std::unique_ptr<CMidiTrackEvent> CMidiMetaData::Clone() const {
    auto clone = std::make_unique<CMidiMetaData>(GetId(), GetMetaType());
    clone->CopyTimes(*this);
    clone->m_data = m_data;
    return clone;
}

std::unique_ptr<CMidiTrackEvent> CMidiMetaEOT::Clone() const {
    auto clone = std::make_unique<CMidiMetaEOT>(GetId());
    clone->CopyTimes(*this);
    return clone;
}

// The track is checked before the tick, so a detached event gives false even for its present time,
// while an attached one gives true without recording an operation.
bool CMidiMetaEOT::ChangeTime(COperationTransaction* transaction, int32_t tick) {
    CMidiTrack* track = GetTrack();
    if (!track)
        return false;
    if (tick == GetTime())
        return true;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiEventTimeChg>(this, tick, true));
    return track->MoveEvent(this, tick, true);
}

bool CMidiMetaEOT::Remove(COperationTransaction* transaction) {
    if (!GetMeasure())
        return false;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiEventDel>(this));
    return DeleteFromMeasure();
}

CMidiMetaNumber::CMidiMetaNumber(int32_t id, int32_t byteCount, int32_t type) : CMidiMetaEvent(id, type) {
    // An explicit count of 1 or more is kept as given. A count of 0 becomes 2 for type 0, 1 for
    // type 0x21 and 4 for type 0x7F.
    if (byteCount < 1)
        byteCount = type == 0 ? 2 : (type == 0x20 || type == 0x21) ? 1 : 4;
    m_byteCount = byteCount;
}

std::unique_ptr<CMidiTrackEvent> CMidiMetaNumber::Clone() const {
    auto clone = std::make_unique<CMidiMetaNumber>(GetId(), m_byteCount, GetMetaType());
    clone->CopyTimes(*this);
    clone->m_number = m_number;
    return clone;
}

uint32_t CMidiMetaSMPTE::GetOffsetWord() const {
    // The casts come before the shifts because a uint8_t promotes to signed int, where hours of
    // 128 or more would not fit after a shift by 24. 1, 2, 3 and 4 pack to 0x01020304; the
    // fraction travels separately.
    return (uint32_t(m_hours) << 24) | (uint32_t(m_minutes) << 16) | (uint32_t(m_seconds) << 8) | m_frames;
}

void CMidiMetaSMPTE::SetOffset(uint32_t word, uint8_t fraction) {
    m_hours = uint8_t(word >> 24);
    m_minutes = uint8_t(word >> 16);
    m_seconds = uint8_t(word >> 8);
    m_frames = uint8_t(word);
    m_fraction = fraction;
}

std::unique_ptr<CMidiTrackEvent> CMidiMetaSMPTE::Clone() const {
    auto clone = std::make_unique<CMidiMetaSMPTE>(GetId());
    clone->CopyTimes(*this);
    clone->SetOffset(GetOffsetWord(), m_fraction);
    return clone;
}

CMidiTempo::~CMidiTempo() {
    // Without this the sequence would keep a pointer to a destroyed event.
    if (m_owner)
        m_owner->ForgetDefaultTempo(this);
}

std::unique_ptr<CMidiTrackEvent> CMidiTempo::Clone() const {
    // m_owner is not copied, so destroying the clone leaves the sequence's default tempo alone.
    auto clone = std::make_unique<CMidiTempo>(GetId());
    clone->CopyTimes(*this);
    clone->m_tempo = m_tempo;
    return clone;
}

void CMidiTimeSignature::GetSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                      int32_t& thirtySeconds) const {
    const CMidiSystem* system = GetSystem();
    numerator = system ? system->GetNumerator() : 4;
    denominator = system ? system->GetDenominator() : 4;
    clocks = system ? system->GetClocksPerClick() : 120;
    thirtySeconds = system ? system->GetThirtySecondsPerQuarter() : 8;
}

std::unique_ptr<CMidiTrackEvent> CMidiTimeSignature::Clone() const {
    // There are no values to copy: the clone reports those of the system it is filed in.
    auto clone = std::make_unique<CMidiTimeSignature>(GetId());
    clone->CopyTimes(*this);
    return clone;
}

void CMidiMetaKeySignature::SetSharps(int32_t sharps) {
    // 9 is stored as 7 and -10 as -7.
    m_sharps = std::clamp(sharps, -7, 7);
}

std::unique_ptr<CMidiTrackEvent> CMidiMetaKeySignature::Clone() const {
    auto clone = std::make_unique<CMidiMetaKeySignature>(GetId());
    clone->CopyTimes(*this);
    clone->m_sharps = m_sharps;
    clone->m_mode = m_mode;
    return clone;
}

void CMidiMetaText::CopyTextTo(CMidiMetaText& clone) const {
    clone.CopyTimes(*this);
    // The fields are copied directly because SetText would drop the file bytes; bytes and flag
    // must travel together for the clone to be written back unchanged.
    clone.m_text = m_text;
    clone.m_fileBytes = m_fileBytes;
    clone.m_hasFileBytes = m_hasFileBytes;
}

std::unique_ptr<CMidiTrackEvent> CMidiMetaText::Clone() const {
    auto clone = std::make_unique<CMidiMetaText>(GetId(), GetMetaType());
    CopyTextTo(*clone);
    return clone;
}

std::unique_ptr<CMidiTrackEvent> CMidiCopyrightText::Clone() const {
    auto clone = std::make_unique<CMidiCopyrightText>(GetId());
    CopyTextTo(*clone);
    return clone;
}

std::unique_ptr<CMidiTrackEvent> CMidiTrackNameText::Clone() const {
    auto clone = std::make_unique<CMidiTrackNameText>(GetId());
    // This copies the stored text, not the staff name that GetText may show.
    CopyTextTo(*clone);
    return clone;
}

std::unique_ptr<CMidiTrackEvent> CMidiInstrumentNameText::Clone() const {
    auto clone = std::make_unique<CMidiInstrumentNameText>(GetId());
    CopyTextTo(*clone);
    // Both events then point at the same instrument; the instrument itself is not duplicated.
    clone->m_instrument = m_instrument;
    return clone;
}

std::unique_ptr<CMidiTrackEvent> CMidiLyricText::Clone() const {
    auto clone = std::make_unique<CMidiLyricText>(GetId());
    CopyTextTo(*clone);
    return clone;
}
