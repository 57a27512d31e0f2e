#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "score/undo/MidiAtomOperation.h"

class CMidiChannelPressure;
class CMidiControlEvent;
class CMidiEvent;
class CMidiInstrument;
class CMidiInstrumentNameText;
class CMidiKeyPressure;
class CMidiMetaData;
class CMidiMetaKeySignature;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaText;
class CMidiNote;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiSysExEvent;
class CMidiTempo;
class CMidiTimeSignature;

// The operations that record a change of one MIDI event: insertion and deletion, moves in time, a note's
// length, key and velocity, channel and instrument, and the values of every event kind. They change the MIDI
// model only. None holds a live event: a deletion keeps the event's id, time, status and subtype, and its
// inverse makes a fresh event with the same id.

// The event as the kind TEvent, or null when it is of another kind. Defined in MidiEventOperation.cpp for
// every kind the value changes below take, where the event classes are complete.
template <class TEvent> TEvent* AsMidiEventKind(CMidiTrackEvent* event);

// Base of the value changes: the target event by path, an old and a new value; the inverse exchanges them.
// TDerived gives ApplyValue and the constructors from a live event; TEvent is the kind of event it changes.
template <class TDerived, class TEvent, class TValue>
class CMidiEventValueOperation : public CMidiAtomOperation {
public:
    // The event at the path, its value before and the value to give it.
    CMidiEventValueOperation(const Path& path, TValue oldValue, TValue newValue)
        : m_oldValue(std::move(oldValue)), m_newValue(std::move(newValue)) {
        OwnPath().ids = path.ids;
    }
    std::unique_ptr<COperation> CreateInverse() const override {
        auto inverse = std::make_unique<TDerived>(GetPath(), m_newValue, m_oldValue);
        inverse->SetMidi(GetMidi());
        return inverse;
    }
    // False when the path fails or the event there is not of the operation's kind.
    bool Execute() override {
        if (!ResolveOwnPath())
            return false;
        TEvent* event = AsMidiEventKind<TEvent>(GetTargetEvent());
        return event && ApplyValue(*event, m_newValue);
    }
    // Gives the event the value.
    virtual bool ApplyValue(TEvent& event, const TValue& value) = 0;
    const TValue& GetOldValue() const { return m_oldValue; }
    const TValue& GetNewValue() const { return m_newValue; }

protected:
    // The path of a live event.
    CMidiEventValueOperation(CMidiTrackEvent* event, TValue oldValue, TValue newValue);

private:
    TValue m_oldValue;
    TValue m_newValue;
};

// Inserts an event of (status, subtype) with an id at a time of a measure.
class COpMidiEventIns : public CMidiAtomOperation {
public:
    COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status, int32_t subtype);
    COpMidiEventIns(const Path& path, int32_t time, uint32_t status, int32_t subtype);
    std::unique_ptr<COperation> CreateInverse() const override;
    // False when the path fails, the id is taken or the status makes no event.
    bool Execute() override;
    // A note made again by undoing its deletion gets back the release velocities it had; no other operation
    // records them.
    void SetReleaseVelocities(int32_t release, int32_t notatedRelease);

private:
    int32_t m_time;
    uint32_t m_status;
    int32_t m_subtype;
    bool m_hasRelease = false;
    int32_t m_release = 0;
    int32_t m_notatedRelease = 0;
};

// Deletes an event (it is destroyed).
class COpMidiEventDel : public CMidiAtomOperation {
public:
    explicit COpMidiEventDel(CMidiTrackEvent* event);
    COpMidiEventDel(const Path& path, int32_t time, uint32_t status, int32_t subtype);
    std::unique_ptr<COperation> CreateInverse() const override;
    // Keeps a note's release velocities before it goes, for the inverse.
    bool Execute() override;

private:
    void KeepReleaseVelocities(const CMidiTrackEvent* event);

    int32_t m_time;
    uint32_t m_status;
    int32_t m_subtype;
    bool m_hasRelease = false;
    int32_t m_release = 0;
    int32_t m_notatedRelease = 0;
};

// Moves an event to an absolute tick (CMidiTrack::MoveEvent); the inverse takes its path at the new place.
class COpMidiEventTimeChg : public CMidiAtomOperation {
public:
    COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick, bool atEnd);
    COpMidiEventTimeChg(const Path& path, int32_t oldTick, int32_t newTick, bool atEnd);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_oldTick;
    int32_t m_newTick;
    bool m_atEnd;
    Path m_newPath;
};

// Moves a note and gives its tie chain a duration (CMidiTrack::MoveNote).
class COpMidiEventTimeDurationChg : public CMidiAtomOperation {
public:
    COpMidiEventTimeDurationChg(CMidiNote* note, int32_t tick, int32_t duration);
    COpMidiEventTimeDurationChg(const Path& path, std::pair<int32_t, int32_t> oldValue,
                                std::pair<int32_t, int32_t> newValue);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    std::pair<int32_t, int32_t> m_oldValue;
    std::pair<int32_t, int32_t> m_newValue;
    Path m_newPath;
};

// A note's tied duration (CMidiTrack::SetNoteDuration).
class COpMidiEventDurationChg : public CMidiEventValueOperation<COpMidiEventDurationChg, CMidiNote, int32_t> {
public:
    COpMidiEventDurationChg(CMidiNote* note, int32_t duration);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiNote& note, const int32_t& duration) override;
};

// The event takes the first instrument on a channel (one is created when none has it).
class COpMidiEventChanChg : public CMidiEventValueOperation<COpMidiEventChanChg, CMidiEvent, int32_t> {
public:
    COpMidiEventChanChg(CMidiEvent* event, int32_t channel);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiEvent& event, const int32_t& channel) override;
};

// The event's instrument, by id (0: none).
class COpMidiEventInstrChg : public CMidiEventValueOperation<COpMidiEventInstrChg, CMidiEvent, int32_t> {
public:
    COpMidiEventInstrChg(CMidiEvent* event, CMidiInstrument* instrument);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiEvent& event, const int32_t& instrumentId) override;
};

// A note's key and velocity; an unlinked note's whole tie chain takes the key.
class COpMidiNoteChg
    : public CMidiEventValueOperation<COpMidiNoteChg, CMidiNote, std::pair<int32_t, int32_t>> {
public:
    COpMidiNoteChg(CMidiNote* note, int32_t key, int32_t velocity);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiNote& note, const std::pair<int32_t, int32_t>& value) override;
};

// A control change's controller and value.
class COpMidiControlChg
    : public CMidiEventValueOperation<COpMidiControlChg, CMidiControlEvent, std::pair<int32_t, int32_t>> {
public:
    COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiControlEvent& event, const std::pair<int32_t, int32_t>& value) override;
};

class COpMidiChannelPressureChg
    : public CMidiEventValueOperation<COpMidiChannelPressureChg, CMidiChannelPressure, int32_t> {
public:
    COpMidiChannelPressureChg(CMidiChannelPressure* event, int32_t pressure);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiChannelPressure& event, const int32_t& pressure) override;
};

// Pressure and key.
class COpMidiKeyPressureChg
    : public CMidiEventValueOperation<COpMidiKeyPressureChg, CMidiKeyPressure, std::pair<int32_t, int32_t>> {
public:
    COpMidiKeyPressureChg(CMidiKeyPressure* event, int32_t pressure, int32_t key);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiKeyPressure& event, const std::pair<int32_t, int32_t>& value) override;
};

class COpMidiPitchBendChg : public CMidiEventValueOperation<COpMidiPitchBendChg, CMidiPitchBend, int32_t> {
public:
    COpMidiPitchBendChg(CMidiPitchBend* event, int32_t bend);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiPitchBend& event, const int32_t& bend) override;
};

// Program and follows-instrument flag.
class COpMidiPChChg
    : public CMidiEventValueOperation<COpMidiPChChg, CMidiProgramChange, std::pair<int32_t, int32_t>> {
public:
    COpMidiPChChg(CMidiProgramChange* event, int32_t program, bool followsInstrument);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiProgramChange& event, const std::pair<int32_t, int32_t>& value) override;
};

class COpMidiSysExChg
    : public CMidiEventValueOperation<COpMidiSysExChg, CMidiSysExEvent, std::vector<uint8_t>> {
public:
    COpMidiSysExChg(CMidiSysExEvent* event, std::vector<uint8_t> data);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiSysExEvent& event, const std::vector<uint8_t>& data) override;
};

class COpMidiMetaDataChg
    : public CMidiEventValueOperation<COpMidiMetaDataChg, CMidiMetaData, std::vector<uint8_t>> {
public:
    COpMidiMetaDataChg(CMidiMetaData* event, std::vector<uint8_t> data);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiMetaData& event, const std::vector<uint8_t>& data) override;
};

class COpMidiMetaNumberChg : public CMidiEventValueOperation<COpMidiMetaNumberChg, CMidiMetaNumber, int32_t> {
public:
    COpMidiMetaNumberChg(CMidiMetaNumber* event, int32_t number);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiMetaNumber& event, const int32_t& number) override;
};

class COpMidiTextChg : public CMidiEventValueOperation<COpMidiTextChg, CMidiMetaText, std::string> {
public:
    COpMidiTextChg(CMidiMetaText* event, std::string text);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiMetaText& event, const std::string& text) override;
};

// The instrument an instrument-name text names, by id (0: none).
class COpMidiTextInstrChg
    : public CMidiEventValueOperation<COpMidiTextInstrChg, CMidiInstrumentNameText, int32_t> {
public:
    COpMidiTextInstrChg(CMidiInstrumentNameText* event, CMidiInstrument* instrument);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiInstrumentNameText& event, const int32_t& instrumentId) override;
};

class COpMidiTempoChg : public CMidiEventValueOperation<COpMidiTempoChg, CMidiTempo, int32_t> {
public:
    COpMidiTempoChg(CMidiTempo* event, int32_t microseconds);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiTempo& event, const int32_t& microseconds) override;
};

// Sharps and mode.
class COpMidiKeySignatureChg : public CMidiEventValueOperation<COpMidiKeySignatureChg, CMidiMetaKeySignature,
                                                               std::pair<int32_t, int32_t>> {
public:
    COpMidiKeySignatureChg(CMidiMetaKeySignature* event, int32_t sharps, int32_t mode);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiMetaKeySignature& event, const std::pair<int32_t, int32_t>& value) override;
};

// Offset word (hours, minutes, seconds, frames from the top byte down) and fractional frames.
class COpMidiSMPTEChg
    : public CMidiEventValueOperation<COpMidiSMPTEChg, CMidiMetaSMPTE, std::pair<uint32_t, uint32_t>> {
public:
    COpMidiSMPTEChg(CMidiMetaSMPTE* event, uint32_t word, uint8_t fraction);
    using CMidiEventValueOperation::CMidiEventValueOperation;
    bool ApplyValue(CMidiMetaSMPTE& event, const std::pair<uint32_t, uint32_t>& value) override;
};

// The four meter values of a system (CMidiSystem::SetSignatureFields), found by path or through a
// time-signature event.
class COpMidiTimeSignatureChg : public CMidiAtomOperation {
public:
    using Values = std::array<int32_t, 4>;
    COpMidiTimeSignatureChg(CMidiSystem* system, int32_t numerator, int32_t denominator, int32_t clocks,
                            int32_t thirtySeconds);
    COpMidiTimeSignatureChg(CMidiTimeSignature* event, int32_t numerator, int32_t denominator, int32_t clocks,
                            int32_t thirtySeconds);
    COpMidiTimeSignatureChg(const Path& path, int32_t depth, Values oldValue, Values newValue);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    Values m_oldValue{4, 4, 120, 8};
    Values m_newValue;
};

// The plain functions behind the operations, also called directly by edits without an undo history.
// A new event of (status, subtype) with the id, timed at time, added to the measure; false when the status
// makes no event or the measure holds the id already.
bool InsertMidiEvent(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status, int32_t subtype);
bool SetMidiEventInstrument(CMidiEvent* event, CMidiInstrument* instrument);
bool SetInstrumentNameTextInstrument(CMidiInstrumentNameText* event, CMidiInstrument* instrument);
// False without a sequence or instrument list; true with the output untouched for id 0; else whether the
// instrument with that id exists.
bool ResolveMidiInstrument(CMidi* midi, int32_t id, CMidiInstrument** instrument);
// The event takes the first instrument on the channel of the sequence's list, one made for the channel
// when none has it.
bool SetMidiEventChannel(CMidi* midi, CMidiEvent* event, int32_t channel);
// Key and velocity of a note; an unlinked note's tie chain takes the key.
void ApplyMidiNoteChange(CMidiNote* note, int32_t key, int32_t velocity);
