#pragma once

#include <cstdint>

#include "midi/model/MidiEvent.h"

class CMeasure;
class IControlChange;

// Aftertouch for a channel; the pressure is the event's value.
class CMidiChannelPressure : public CMidiEvent {
public:
    explicit CMidiChannelPressure(int32_t id) : CMidiEvent(id, kStatusChannelPressure) {}

    int32_t GetPressure() const { return GetPrimaryValue(); }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    uint32_t GetMessage(int index) const override;
    // Two bytes: status with channel, pressure.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // One byte: the pressure.
    bool ReadData(CMidiFileBuffer& reader) override;
    // The pressure is recorded first (COpMidiChannelPressureChg to 0), then the channel-voice removal.
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // COpMidiChannelPressureChg; nothing when unchanged.
    bool ChangePressure(COperationTransaction* transaction, int32_t pressure);

    // Parameter column 5: the pressure 0..127.
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

protected:
    CMidiChannelPressure(int32_t id, uint32_t status) : CMidiEvent(id, status) {}
};

// Aftertouch for one key.
class CMidiKeyPressure : public CMidiChannelPressure {
public:
    explicit CMidiKeyPressure(int32_t id) : CMidiChannelPressure(id, kStatusKeyPressure) {}

    int32_t GetKey() const { return m_key; }
    // Clamps to 0..127.
    void SetKey(int32_t key);
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    uint32_t GetMessage(int index) const override;
    // Status with channel, the key with the instrument's transposition (clamped to 0..127), pressure.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Key (clamped to 0..127), then pressure.
    bool ReadData(CMidiFileBuffer& reader) override;
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // COpMidiKeyPressureChg (pressure kept); nothing when unchanged.
    bool ChangeKey(COperationTransaction* transaction, int32_t key);

    // Parameter column 4: the key; column 5 the pressure as for channel pressure.
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    std::string GetParamText(int index, bool notated) const override;

private:
    int32_t m_key = 0;
};

// A control change. Controllers 0..31 take 14-bit values ((MSB << 7) + LSB), the others (and the unset
// controller -1) 7-bit values. The controller number is the event's value.
class CMidiControlEvent : public CMidiEvent {
public:
    explicit CMidiControlEvent(int32_t id) : CMidiEvent(id, kStatusControl, -1) {}
    // Leaves the linked control's list.
    ~CMidiControlEvent() override;

    static bool IsFourteenBit(int32_t controller) { return uint32_t(controller) < 32; }
    int32_t GetController() const { return GetPrimaryValue(); }
    int32_t GetValue() const { return m_value; }
    // Masks to the controller's resolution.
    void SetValue(int32_t value);
    // 14-bit: the MSB, fine part cleared; 7-bit: 0.
    void SetCoarse(int32_t value);
    // 14-bit: the LSB; 7-bit: the value.
    void SetFine(int32_t value);
    // The score object driving the event and the index of its event.
    IControlChange* GetSource() const { return m_control; }
    int32_t GetSourceIndex() const { return m_controlIndex; }
    // Leaves the previous source's list and joins the new one's (null: none), then takes the controller and
    // the value the source gives for the index.
    void SetSource(IControlChange* source, int32_t index);

    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    int32_t GetSubType() const override { return GetController(); }
    int GetMessageCount() const override { return 1; }
    uint32_t GetMessage(int index) const override;
    // Status, controller and the MSB or 7-bit value of the first message; the volume controller of a muted
    // instrument is written with value 0.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Controller, then value; a controller 0..31 keeps the byte as the high 7 of its 14 bits.
    bool ReadData(CMidiFileBuffer& reader) override;
    // With a linked control its channel for the linked index, else the instrument's channel.
    int32_t GetChannel() const override;
    bool Remove(COperationTransaction* transaction) override;
    // With a linked control, the control moves itself in the score to the system that plays at the tick (its
    // events follow through the link; this event may be gone afterwards); otherwise the event moves.
    bool ChangeTime(COperationTransaction* transaction, int32_t tick) override;
    // Through the linked control's voice, with undo; false without one.
    bool ChangeVoice(COperationTransaction* transaction, int32_t voice) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // COpMidiControlChg; nothing when unchanged.
    bool ChangeControl(COperationTransaction* transaction, int32_t controller, int32_t value);

    // Parameter columns: 0 the controller's name; 5 the MSB of a 14-bit controller or the 7-bit value; 6 the
    // LSB of a 14-bit controller (only 14-bit controllers have column 6). Column 1 edits the voice through a
    // linked control, else the channel.
    int GetParamCount() const override { return IsFourteenBit(GetController()) ? 7 : 6; }
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

private:
    int32_t m_value = 0;
    IControlChange* m_control = nullptr;
    int32_t m_controlIndex = -1;
};

// The shared undoable insertion of every channel-voice kind: a new event of (status, subtype) at a time of
// the measure (COpMidiEventIns with history, else made directly), then the track's end of track follows.
// Returns the new event, or null.
CMidiTrackEvent* InsertMidiEvent(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                 uint32_t status, int32_t subtype);
// Where an event inserted into a measure linked to a score measure goes: that score measure, the staff
// voice of the instrument (-1 without one), the time in duration units from the measure start and a new
// object id (the chunk is inserted only with a transaction). False for a measure without score measure.
struct ScoreTarget {
    CMeasure* measure = nullptr;
    int32_t voice = -1;
    int32_t time = 0;
    int32_t id = 0;
};
bool FindScoreTarget(COperationTransaction* transaction, CMidiMeasure* measure, CMidiInstrument* instrument,
                     int32_t time, ScoreTarget& target);

// Undoable insertions in the group "Insert midi event": the event, then its instrument and values. Into a
// measure linked to a score measure, the score chunk of the kind is inserted instead (in the instrument's
// staff voice, at the time in duration units) and its partner event returned; null there without a
// transaction.
CMidiChannelPressure* InsertChannelPressure(COperationTransaction* transaction, CMidiMeasure* measure,
                                            CMidiInstrument* instrument, int32_t time, int32_t pressure);
CMidiKeyPressure* InsertKeyPressure(COperationTransaction* transaction, CMidiMeasure* measure,
                                    CMidiInstrument* instrument, int32_t time, int32_t pressure, int32_t key);
CMidiControlEvent* InsertControlEvent(COperationTransaction* transaction, CMidiMeasure* measure,
                                      CMidiInstrument* instrument, int32_t time, int32_t controller,
                                      int32_t value);
