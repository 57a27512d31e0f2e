// The wire side of every event kind: the bytes each writes into a standard MIDI file, the payload each reads
// back, the words the meta kinds that play send, and the names of the meta and system kinds. The file framing
// (chunks, delta times before events, running status) belongs to the file reader and writer.

#include <algorithm>
#include <initializer_list>
#include <map>

#include "midi/files/MidiFileBuffer.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/CodePage.h"
#include "platform/StringTable.h"
#include "score/instruments/InstrumentSets.h"

namespace {

bool PutBytes(CMidiFileBuffer& buffer, std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        if (!buffer.WriteBytes(1, &byte))
            return false;
    }
    return true;
}

// Data bytes of a channel message lie in 0..127; a larger byte is taken as 127.
uint8_t ClampDataByte(uint8_t byte) {
    return std::min<uint8_t>(byte, 127);
}

uint8_t StatusByte(uint32_t status) {
    return uint8_t(status & 0xFF);
}

// A key as the instrument sounds it: the instrument's transposition added, kept within 0..127.
uint8_t SoundingKey(const CMidiEvent& event, int32_t key) {
    const CMidiInstrument* instrument = event.GetInstrument();
    const int32_t transposition = instrument ? instrument->GetTransposition() : 0;
    return uint8_t(std::clamp(key + transposition, 0, 127));
}

// FF, type and the payload length: the head of every meta event's file form.
bool PutMetaHead(CMidiFileBuffer& buffer, int32_t type, uint32_t length) {
    return PutBytes(buffer, {0xFF, uint8_t(type & 0x7F)}) && buffer.WriteVarLen(length);
}

// The payload of a meta or system event: length bytes, false for a negative length or when fewer remain.
bool ReadPayload(int32_t length, CMidiFileBuffer& reader, std::vector<uint8_t>& bytes) {
    if (length < 0 || length > reader.GetRemaining())
        return false;
    bytes.resize(size_t(length));
    return reader.ReadBytes(length, bytes.data());
}

// The word a tempo or time signature passed backward sends: the one of the last event of its kind before its
// tick in its track, or its own.
uint32_t BackwardWord(const CMidiMetaEvent& event) {
    const CMidiTrack* track = event.GetTrack();
    if (track) {
        const CMidiTrackEvent* previous =
            track->FindEventBefore(event.GetTime(), CMidiTrackEvent::kStatusMeta, event.GetMetaType());
        if (previous && previous != &event)
            return previous->GetMessage(1);
    }
    return event.GetMessage(1);
}

std::string NameFromTable(const std::map<int32_t, uint32_t>& table, int32_t key, uint32_t fallback) {
    auto found = table.find(key);
    return LoadString(found != table.end() ? found->second : fallback);
}

} // namespace

// Channel-voice events.

bool CMidiEvent::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    const int count = GetMessageCount();
    for (int i = 1; i <= count; ++i) {
        if (i > 1 && !buffer.WriteVarLen(0))
            return false;
        const uint32_t message = GetMessage(i);
        if (!PutBytes(buffer,
                      {StatusByte(message), uint8_t((message >> 8) & 0xFF), uint8_t((message >> 16) & 0xFF)}))
            return false;
    }
    return true;
}

bool CMidiDurationEndEvent::WriteMessages(CMidiFileBuffer& buffer, bool notated) const {
    // A marker without start event has nothing to end.
    if (!m_start)
        return true;
    const CMidiDurationEvent* source = m_start;
    if (m_chainHead && !m_start->IsPlayable(notated))
        source = m_chainHead;
    return source->WriteEndMessage(buffer, notated);
}

bool CMidiNote::WriteMessages(CMidiFileBuffer& buffer, bool notated) const {
    const int32_t velocity = notated ? GetNotatedVelocity() : GetVelocity();
    // A note always starts with its note-on; its end marker writes the note-off.
    const uint8_t status = uint8_t((StatusByte(GetStatus(1)) & 0x0F) | kStatusNoteOn);
    return PutBytes(buffer, {status, SoundingKey(*this, GetKey()), uint8_t(velocity & 0x7F)});
}

bool CMidiNote::WriteEndMessage(CMidiFileBuffer& buffer, bool notated) const {
    const int32_t velocity = notated ? GetNotatedVelocity() : GetVelocity();
    return PutBytes(buffer,
                    {StatusByte(GetStatus(-1)), SoundingKey(*this, GetKey()), uint8_t(velocity & 0x7F)});
}

bool CMidiNote::ReadData(CMidiFileBuffer& reader) {
    uint8_t bytes[2];
    if (!reader.ReadBytes(2, bytes))
        return false;
    SetKey(ClampDataByte(bytes[0]));
    const int32_t velocity = ClampDataByte(bytes[1]);
    if (velocity != 0) {
        SetVelocity(velocity, velocity, false);
        return true;
    }
    // A note-on of velocity 0 is a note-off. The instrument's use is counted by kind (note or event), so it
    // is given up and taken again around the change of status.
    CMidiInstrument* instrument = GetInstrument();
    ExchangeInstrument(nullptr);
    SetStatusValue(kStatusNoteOff);
    ExchangeInstrument(instrument);
    SetVelocity(64, 64, false);
    SetReleaseVelocity(64, 64, false);
    return true;
}

bool CMidiChannelPressure::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutBytes(buffer, {StatusByte(GetStatus(1)), uint8_t(GetPressure() & 0x7F)});
}

bool CMidiChannelPressure::ReadData(CMidiFileBuffer& reader) {
    uint8_t pressure = 0;
    if (!reader.ReadBytes(1, &pressure))
        return false;
    SetPrimaryValue(ClampDataByte(pressure));
    return true;
}

bool CMidiKeyPressure::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutBytes(buffer,
                    {StatusByte(GetStatus(1)), SoundingKey(*this, GetKey()), uint8_t(GetPressure() & 0x7F)});
}

bool CMidiKeyPressure::ReadData(CMidiFileBuffer& reader) {
    uint8_t bytes[2];
    if (!reader.ReadBytes(2, bytes))
        return false;
    SetKey(ClampDataByte(bytes[0]));
    SetPrimaryValue(ClampDataByte(bytes[1]));
    return true;
}

bool CMidiControlEvent::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    const uint32_t message = GetMessage(1);
    uint8_t value = uint8_t((message >> 16) & 0x7F);
    // A muted instrument keeps its volume controller silent in the file as it does in playback.
    constexpr int32_t kControllerVolume = 7;
    if (GetController() == kControllerVolume && GetInstrument() && GetInstrument()->IsMuted())
        value = 0;
    return PutBytes(buffer, {StatusByte(message), uint8_t((message >> 8) & 0x7F), value});
}

bool CMidiControlEvent::ReadData(CMidiFileBuffer& reader) {
    uint8_t bytes[2];
    if (!reader.ReadBytes(2, bytes))
        return false;
    SetPrimaryValue(bytes[0] & 0x7F);
    // SetValue masks to the controller's resolution.
    SetValue(IsFourteenBit(GetController()) ? int32_t(bytes[1]) << 7 : int32_t(bytes[1]));
    return true;
}

int32_t CMidiProgramChange::GetEffectiveProgram() const {
    if (m_followsInstrument && GetInstrument())
        return GetInstrument()->GetEffectiveProgram();
    return GetProgram();
}

std::string CMidiProgramChange::GetDescription() const {
    const CMidiInstrument* instrument = GetInstrument();
    if (!instrument || instrument->IsPercussion() || !instrument->GetList())
        return {};
    return GetInstrumentName(GetEffectiveProgram(), instrument->GetList()->GetNameSet());
}

bool CMidiProgramChange::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutBytes(buffer, {StatusByte(GetStatus(1)), uint8_t(GetEffectiveProgram() & 0x7F)});
}

bool CMidiProgramChange::ReadData(CMidiFileBuffer& reader) {
    uint8_t program = 0;
    if (!reader.ReadBytes(1, &program))
        return false;
    SetProgram(program);
    return true;
}

bool CMidiPitchBend::ReadData(CMidiFileBuffer& reader) {
    uint8_t bytes[2];
    if (!reader.ReadBytes(2, bytes))
        return false;
    SetPrimaryValue((bytes[1] & 0x7F) * 128 + (bytes[0] & 0x7F) - 8192);
    return true;
}

// Meta events.

std::string GetMetaTypeName(int32_t type) {
    static const std::map<int32_t, uint32_t> kNames = {
        {0x00, 20506}, {0x01, 20507}, {0x02, 20508}, {0x03, 20509}, {0x04, 20510}, {0x05, 20511},
        {0x06, 20512}, {0x07, 20513}, {0x08, 20542}, {0x09, 20541}, {0x20, 20514}, {0x21, 20540},
        {0x2F, 20515}, {0x51, 20516}, {0x54, 20517}, {0x58, 20518}, {0x59, 20519}, {0x7F, 20520}};
    return NameFromTable(kNames, type, 20521);
}

std::vector<uint8_t> CMidiMetaEvent::GetData() const {
    CMidiFileBuffer scratch;
    if (!WriteMessages(scratch, true))
        return {};
    scratch.SetCursor(0);
    // The file form may hold more than one event (an instrument name after its channel prefix, a delta time
    // of 0 between them): the payload is the one of the event's own type.
    while (scratch.GetRemaining() >= 2) {
        uint8_t head[2];
        scratch.ReadBytes(2, head);
        bool complete = false;
        const uint32_t length = scratch.ReadVarLen(&complete);
        if (!complete)
            break;
        const int32_t count = int32_t(std::min<uint32_t>(length, uint32_t(scratch.GetRemaining())));
        if (head[0] == 0xFF && head[1] == uint8_t(GetMetaType())) {
            std::vector<uint8_t> payload(static_cast<size_t>(count));
            scratch.ReadBytes(count, payload.data());
            return payload;
        }
        scratch.SetCursor(scratch.GetCursor() + count);
        scratch.ReadVarLen();
    }
    return {};
}

bool CMidiMetaEvent::SetData(const std::vector<uint8_t>& data) {
    CMidiFileBuffer reader(int32_t(data.size()), data.data());
    return ReadData(int32_t(data.size()), reader);
}

bool CMidiMetaData::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutMetaHead(buffer, GetMetaType(), uint32_t(m_data.size())) &&
           buffer.WriteBytes(int32_t(m_data.size()), m_data.data());
}

bool CMidiMetaData::ReadData(int32_t length, CMidiFileBuffer& reader) {
    std::vector<uint8_t> bytes;
    if (!ReadPayload(length, reader, bytes))
        return false;
    m_data = std::move(bytes);
    return true;
}

bool CMidiMetaEOT::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutMetaHead(buffer, kMetaEndOfTrack, 0);
}

bool CMidiMetaEOT::ReadData(int32_t /*length*/, CMidiFileBuffer& /*reader*/) {
    return true;
}

bool CMidiMetaNumber::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    if (!PutMetaHead(buffer, GetMetaType(), uint32_t(std::max(m_byteCount, 0))))
        return false;
    for (int32_t i = m_byteCount - 1; i >= 0; --i) {
        const uint8_t byte = i < 4 ? uint8_t(uint32_t(m_number) >> (8 * i)) : 0;
        if (!buffer.WriteBytes(1, &byte))
            return false;
    }
    return true;
}

bool CMidiMetaNumber::ReadData(int32_t length, CMidiFileBuffer& reader) {
    if (length < m_byteCount || reader.GetRemaining() < m_byteCount)
        return false;
    uint32_t value = 0;
    for (int32_t i = 0; i < m_byteCount; ++i) {
        uint8_t byte = 0;
        reader.ReadBytes(1, &byte);
        value = (value << 8) | byte;
    }
    m_number = int32_t(value);
    return true;
}

bool CMidiMetaSMPTE::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutMetaHead(buffer, GetMetaType(), 5) &&
           PutBytes(buffer, {m_hours, m_minutes, m_seconds, m_frames, m_fraction});
}

bool CMidiMetaSMPTE::ReadData(int32_t length, CMidiFileBuffer& reader) {
    uint8_t bytes[5];
    if (length < 5 || !reader.ReadBytes(5, bytes))
        return false;
    m_hours = bytes[0];
    m_minutes = bytes[1];
    m_seconds = bytes[2];
    m_frames = bytes[3];
    m_fraction = bytes[4];
    return true;
}

void CMidiTempo::SetBpm(int32_t bpm) {
    m_tempo = std::clamp(ConvertTempo(bpm), kMinTempo, kMaxTempo);
}

uint32_t CMidiTempo::GetMessage(int index) const {
    if (index < 0)
        return BackwardWord(*this);
    return (kTempoWord << 24) | uint32_t(std::clamp(m_tempo, kMinTempo, kMaxTempo));
}

bool CMidiTempo::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    const uint32_t tempo = uint32_t(std::clamp(m_tempo, kMinTempo, kMaxTempo));
    return PutMetaHead(buffer, kMetaTempo, 3) &&
           PutBytes(buffer, {uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)});
}

bool CMidiTempo::ReadData(int32_t length, CMidiFileBuffer& reader) {
    uint8_t bytes[3];
    if (length < 3 || !reader.ReadBytes(3, bytes))
        return false;
    const int32_t tempo = (int32_t(bytes[0]) << 16) | (int32_t(bytes[1]) << 8) | bytes[2];
    m_tempo = std::clamp(tempo, kMinTempo, kMaxTempo);
    return true;
}

int32_t CMidiTimeSignature::DenominatorPower(int32_t denominator) {
    int32_t power = 0;
    for (; denominator > 1; denominator >>= 1)
        ++power;
    return power;
}

void CMidiTimeSignature::SetTime(int32_t /*time*/) {
    CMidiMetaEvent::SetTime(0);
}

void CMidiTimeSignature::SetNotatedTime(int32_t /*time*/) {
    CMidiMetaEvent::SetNotatedTime(0);
}

uint32_t CMidiTimeSignature::GetMessage(int index) const {
    if (index < 0)
        return BackwardWord(*this);
    int32_t numerator = 0, denominator = 0, clocks = 0, thirtySeconds = 0;
    GetSignature(numerator, denominator, clocks, thirtySeconds);
    return (kTimeSignatureWord << 24) | (uint32_t(numerator & 0xFF) << 16) |
           (uint32_t(DenominatorPower(denominator) & 0xFF) << 8);
}

bool CMidiTimeSignature::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    int32_t numerator = 0, denominator = 0, clocks = 0, thirtySeconds = 0;
    GetSignature(numerator, denominator, clocks, thirtySeconds);
    return PutMetaHead(buffer, kMetaTimeSignature, 4) &&
           PutBytes(buffer, {uint8_t(numerator), uint8_t(DenominatorPower(denominator)), uint8_t(clocks),
                             uint8_t(thirtySeconds)});
}

bool CMidiTimeSignature::ReadData(int32_t length, CMidiFileBuffer& reader) {
    uint8_t bytes[4];
    if (length < 4 || !reader.ReadBytes(4, bytes))
        return false;
    CMidiSystem* system = GetSystem();
    // A numerator of 0 or a denominator beyond 64ths would break the system's length: the signature in
    // force stays.
    constexpr uint8_t kMaxDenominatorPower = 6;
    if (!system || bytes[0] == 0 || bytes[1] > kMaxDenominatorPower)
        return true;
    m_reading = true;
    system->SetSignatureFields(bytes[0], (1 << bytes[1]) & 0xFF, bytes[2], bytes[3]);
    m_reading = false;
    return true;
}

bool CMidiMetaKeySignature::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutMetaHead(buffer, kMetaKeySignature, 2) &&
           PutBytes(buffer, {uint8_t(int8_t(m_sharps)), uint8_t(m_mode)});
}

bool CMidiMetaKeySignature::ReadData(int32_t length, CMidiFileBuffer& reader) {
    uint8_t bytes[2];
    if (length < 2 || !reader.ReadBytes(2, bytes))
        return false;
    SetSharps(int8_t(bytes[0]));
    SetMode(bytes[1]);
    return true;
}

void CMidiMetaText::SetText(const std::string& text) {
    m_text = text;
    m_fileBytes.clear();
    m_hasFileBytes = false;
}

std::string CMidiMetaText::GetFileBytes() const {
    const std::string text = GetText();
    if (m_hasFileBytes && UndeclaredBytesToUtf8(m_fileBytes) == text)
        return m_fileBytes;
    return Utf8ToUndeclaredBytes(text);
}

bool CMidiMetaText::UsesUtf8() const {
    const std::string text = GetText();
    if (m_hasFileBytes && UndeclaredBytesToUtf8(m_fileBytes) == text)
        return false;
    // Windows-1252 changes every text it holds that has a character beyond ASCII: only a text it cannot
    // hold comes back unchanged.
    const std::string bytes = Utf8ToUndeclaredBytes(text);
    return bytes == text && std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; });
}

bool CMidiMetaText::WriteTextEvent(CMidiFileBuffer& buffer) const {
    const std::string bytes = GetFileBytes();
    return PutMetaHead(buffer, GetMetaType(), uint32_t(bytes.size())) && buffer.WriteString(bytes);
}

bool CMidiMetaText::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return WriteTextEvent(buffer);
}

bool CMidiMetaText::ReadData(int32_t length, CMidiFileBuffer& reader) {
    if (length < 0)
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadPayload(length, reader, bytes))
        bytes.clear();
    std::string raw(bytes.begin(), bytes.end());
    SetText(UndeclaredBytesToUtf8(raw));
    m_fileBytes = std::move(raw);
    m_hasFileBytes = true;
    return true;
}

std::string CMidiInstrumentNameText::GetText() const {
    return m_instrument ? m_instrument->GetName() : CMidiMetaText::GetText();
}

void CMidiInstrumentNameText::SetText(const std::string& text) {
    CMidiMetaText::SetText(text);
    if (m_instrument)
        m_instrument->SetName(text);
}

namespace {

constexpr int32_t kMetaChannelPrefix = 0x20;

// Whether the event written just before the name (the one before it in its measure, at the same time) is a
// channel prefix for the channel already: a file read in holds the prefix as an event of its own, and a
// second prefix would be added at every save.
bool FollowsOwnPrefix(const CMidiTrackEvent& name, int32_t channel) {
    const CMidiMeasure* measure = name.GetMeasure();
    const int index = measure ? measure->IndexOfEvent(&name) : -1;
    if (index < 1)
        return false;
    const auto* prefix = dynamic_cast<const CMidiMetaNumber*>(measure->GetEvent(index - 1));
    return prefix && prefix->GetSubType() == kMetaChannelPrefix && prefix->GetByteCount() == 1 &&
           prefix->GetNumber() == channel && prefix->GetTimeInMeasure() == name.GetTimeInMeasure() &&
           prefix->GetNotatedTimeInMeasure() == name.GetNotatedTimeInMeasure();
}

} // namespace

bool CMidiInstrumentNameText::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    if (m_instrument && !FollowsOwnPrefix(*this, m_instrument->GetChannel())) {
        if (!PutMetaHead(buffer, kMetaChannelPrefix, 1) ||
            !PutBytes(buffer, {uint8_t(m_instrument->GetChannel())}) || !buffer.WriteVarLen(0))
            return false;
    }
    return WriteTextEvent(buffer);
}

// System-exclusive and system-common events.

std::string GetSysExKindName(int32_t kind) {
    static const std::map<int32_t, uint32_t> kNames = {
        {0xF0, 20491}, {0xF1, 20493}, {0xF2, 20494}, {0xF3, 20495}, {0xF6, 20481}, {0xF7, 20482},
        {0xF8, 20498}, {0xFA, 20500}, {0xFB, 20501}, {0xFC, 20502}, {0xFE, 20504}, {0xFF, 20505}};
    return NameFromTable(kNames, kind, 20496);
}

bool CMidiSysExEvent::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    return PutBytes(buffer, {uint8_t(kStatusSysEx)}) && buffer.WriteVarLen(uint32_t(m_data.size())) &&
           buffer.WriteBytes(int32_t(m_data.size()), m_data.data());
}

bool CMidiSysExEvent::ReadData(int32_t length, CMidiFileBuffer& reader) {
    std::vector<uint8_t> bytes;
    if (!ReadPayload(length, reader, bytes))
        return false;
    m_data = std::move(bytes);
    return true;
}

std::vector<uint8_t> CMidiSysCommon::GetData() const {
    std::vector<uint8_t> data;
    data.reserve(GetDataBytes().size() + 1);
    data.push_back(uint8_t(GetKind()));
    data.insert(data.end(), GetDataBytes().begin(), GetDataBytes().end());
    return data;
}

bool CMidiSysCommon::SetData(const std::vector<uint8_t>& data) {
    if (data.empty()) {
        SetDataBytes(data);
        return true;
    }
    SetKind(data.front());
    SetDataBytes(std::vector<uint8_t>(data.begin() + 1, data.end()));
    return true;
}

bool CMidiSysCommon::WriteMessages(CMidiFileBuffer& buffer, bool /*notated*/) const {
    const std::vector<uint8_t>& data = GetDataBytes();
    return PutBytes(buffer, {uint8_t(kStatusSysCommon)}) && buffer.WriteVarLen(uint32_t(data.size()) + 1) &&
           PutBytes(buffer, {uint8_t(GetKind())}) && buffer.WriteBytes(int32_t(data.size()), data.data());
}

bool CMidiSysCommon::ReadData(int32_t length, CMidiFileBuffer& reader) {
    std::vector<uint8_t> bytes;
    if (!ReadPayload(length, reader, bytes))
        return false;
    return SetData(bytes);
}
