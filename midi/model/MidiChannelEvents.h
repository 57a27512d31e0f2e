#pragma once

#include <cstdint>
#include <string>

#include "midi/model/MidiEvent.h"

// A program change; the program is the event's value. An automatic program change (follows-instrument
// flag set) is one the track keeps for an instrument its events use.
class CMidiProgramChange : public CMidiEvent {
public:
    explicit CMidiProgramChange(int32_t id) : CMidiEvent(id, kStatusProgram) {}

    int32_t GetProgram() const { return GetPrimaryValue(); }
    // Clamps to 0..127.
    void SetProgram(int32_t program);
    bool FollowsInstrument() const { return m_followsInstrument; }
    void SetUpdatesInstrument(bool on) { m_followsInstrument = on; }

    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // The instrument's channel; -1 without instrument.
    int32_t GetChannel() const override;
    // The program the event sends: the instrument's effective program for an automatic program change with
    // an instrument, else the own one.
    int32_t GetEffectiveProgram() const;
    // An automatic program change sends the instrument's effective program.
    uint32_t GetMessage(int index) const override;
    // The instrument's name for the effective program in the list's name set; empty without instrument, for
    // a percussion instrument or outside a list.
    std::string GetDescription() const override;
    // Two bytes: status with channel, the effective program.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // One byte: the program.
    bool ReadData(CMidiFileBuffer& reader) override;

private:
    bool m_followsInstrument = false;
};

// A pitch bend of -8192..8191 (the event's value); sent as a 14-bit value around 0x2000.
class CMidiPitchBend : public CMidiEvent {
public:
    explicit CMidiPitchBend(int32_t id) : CMidiEvent(id, kStatusPitchBend) {}

    int32_t GetBend() const { return GetPrimaryValue(); }
    // Clamps to -8192..8191.
    void SetPrimaryValue(int32_t bend) override;
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    uint32_t GetMessage(int index) const override;
    // Two bytes LSB, MSB of bend + 8192.
    bool ReadData(CMidiFileBuffer& reader) override;
};
