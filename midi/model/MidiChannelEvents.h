#pragma once

#include <cstdint>
#include <string>

#include "midi/model/MidiEvent.h"

// A program change; the program is the event's value. An automatic program change (follows-instrument
// flag set) is one the track keeps for an instrument its events use.
class CMidiProgramChange : public CMidiEvent {
public:
    explicit CMidiProgramChange(int32_t id) : CMidiEvent(id, kStatusProgram) {}

    // The effective program: the instrument's program when the event follows its instrument, else its own.
    int32_t GetProgram() const;
    // Clamps to 0..127.
    void SetProgram(int32_t program);
    bool FollowsInstrument() const { return m_followsInstrument; }
    void SetUpdatesInstrument(bool on) { m_followsInstrument = on; }

    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // The voice of a staff's instrument, else the instrument's channel; -1 without instrument.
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

    // Edits, insertion and parameter columns.
    // The part re-derives the instruments of its events from their program changes.
    void ReassignInstrument(COperationTransaction* transaction) override;
    // Through the score partner when there is one; the automatic program change of a staff-linked track is
    // kept (false).
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // Undoable; nothing when equal to the effective program. A following event changes its instrument's
    // program, a linked one its score partner.
    bool ChangeProgram(COperationTransaction* transaction, int32_t program);
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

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

    // Edits, insertion and parameter columns.
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // Undoable; nothing when equal. A linked event changes through its score partner.
    bool ChangeValue(COperationTransaction* transaction, int32_t bend);
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;
};

// Undoable insertions in the group "Insert midi event". Into a measure linked to a score measure the score
// chunk of the kind is inserted instead and its partner returned. A program change inserted into an unlinked
// measure follows its instrument.
CMidiPitchBend* InsertPitchBend(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                CMidiInstrument* instrument, int32_t bend);
CMidiProgramChange* InsertProgramChange(COperationTransaction* transaction, CMidiMeasure* measure,
                                        int32_t time, CMidiInstrument* instrument, bool unlinked);
