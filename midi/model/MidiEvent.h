#pragma once

#include <cstdint>

#include "midi/model/MidiTrackEvent.h"

class CMidiInstrument;

// Base of the channel-voice events (notes, pressure, control change, program change, pitch bend). The event
// names an instrument, which gives channel and output device, and keeps one value whose meaning the kind sets
// (pressure, controller number, program, bend; for a duration event the status of its end marker).
//
// The event counts as one use of its instrument: the instrument's own counts and, while the event sits in a
// measure, the track's instrument-use maps follow every change of the instrument.
class CMidiEvent : public CMidiTrackEvent {
public:
    // Gives up the instrument use.
    ~CMidiEvent() override;

    CMidiInstrument* GetInstrument() const { return m_instrument; }
    // Moves the event's use from the old instrument to the new one (instrument counts, the track's use maps)
    // and lets the sequence re-assign channels. Nothing when equal.
    virtual void SetInstrument(CMidiInstrument* instrument);
    // The linked score chunk's voice when it has one (0..3), else the instrument's channel; -1 without
    // instrument.
    virtual int32_t GetChannel() const;

    // The kind's value (pressure, controller, program, bend, end status).
    int32_t GetPrimaryValue() const { return m_value; }
    // Stores it as given; the kinds clamp or mask through their own setters.
    virtual void SetPrimaryValue(int32_t value) { m_value = value; }

    // Status | channel | device << 24 from the instrument; the bare status without one.
    uint32_t GetStatus(int direction) const override;
    // The three bytes of each message (status, data 1, data 2), a delta time of 0 between messages.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Reads the message's data bytes from a standard MIDI file (the status byte is the reader's); false when
    // the payload is short. The values decide the event's place in its measure's order, so the event reads
    // them before it is placed.
    virtual bool ReadData(CMidiFileBuffer& reader) = 0;
    // Asks the part for the instrument of the latest program change on this channel and device at the
    // event's tick and takes it undoably when it differs.
    void ReassignInstrument(COperationTransaction* transaction) override;
    // Drops the instrument undoably, then the base delete.
    bool Remove(COperationTransaction* transaction) override;

    // Undoable edits.
    // COpMidiEventChanChg: the event takes the first instrument on that channel (one is created when none).
    bool ChangeChannel(COperationTransaction* transaction, int32_t channel);
    // COpMidiEventInstrChg; without history the instrument is set directly. Nothing when equal.
    bool ChangeInstrument(COperationTransaction* transaction, CMidiInstrument* instrument);
    // A linked event changes voice through its score chunk's own voice operation and follows through the
    // link; an unlinked event has no voice to change and answers false. The MIDI note of a score head moves
    // its head (CMidiNote).
    virtual bool ChangeVoice(COperationTransaction* transaction, int32_t voice);

    // Parameter columns: the channel (or, in a measure linked to a score, the voice) in column 1.
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

protected:
    CMidiEvent(int32_t id, uint32_t status, int32_t value = 0)
        : CMidiTrackEvent(id, status), m_value(value) {}
    // Registers the instrument use with the track of the measure that files the event, and the reverse.
    void OnTrackUse(CMidiTrack* track, bool add) override;
    // The track-side half of the instrument use (the measure calls it through the hooks).
    virtual void RegisterTrackUse(CMidiTrack* track, CMidiInstrument* instrument, bool add);
    // The instrument-side half: the instrument's counts and changed flag.
    virtual void CountInstrumentUse(CMidiInstrument* instrument, bool add);
    // Replaces the instrument pointer keeping both halves in step; no channel re-assignment.
    void ExchangeInstrument(CMidiInstrument* instrument);
    // The sequence's channel re-assignment (nothing without sequence).
    void UpdateChannelAssignment() const;

private:
    CMidiInstrument* m_instrument = nullptr;
    int32_t m_value;
};
