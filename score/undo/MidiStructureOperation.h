#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/undo/MidiAtomOperation.h"

class CMidiInstrument;

// The operations that record structure changes of the MIDI model: tracks, systems and measures inserted and
// deleted, instruments inserted, deleted and given a program, and the ticks per quarter of the sequence. A
// deletion destroys its object and keeps only what its inverse needs to make an empty one with the same id;
// the content comes back through the operations recorded before it in the same group.

// An empty track with an id, index and name in a part.
class COpMidiTrackIns : public CMidiAtomOperation {
public:
    COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, std::string name);
    COpMidiTrackIns(const Path& path, int32_t index, std::string name);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_index;
    std::string m_name;
};

// Deletes a track (destroyed with its measures).
class COpMidiTrackDel : public CMidiAtomOperation {
public:
    explicit COpMidiTrackDel(CMidiTrack* track);
    COpMidiTrackDel(const Path& path, int32_t index, std::string name);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_index;
    std::string m_name;
};

// An empty system with an id at an index of a part.
class COpMidiSystemIns : public CMidiAtomOperation {
public:
    COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index);
    COpMidiSystemIns(const Path& path, int32_t index);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_index;
};

// Deletes a system. It refuses a system that still holds a measure: the measures are deleted first by
// their own operations, so that undo can bring their events back.
class COpMidiSystemDel : public CMidiAtomOperation {
public:
    COpMidiSystemDel(int32_t partId, int32_t systemId, int32_t index);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_index;
};

// An empty measure with an id for a track in a system.
class COpMidiMeasureIns : public CMidiAtomOperation {
public:
    COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, int32_t id);
    explicit COpMidiMeasureIns(const Path& path);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;
};

// Deletes a measure (destroyed with its events), without shifting the later measures.
class COpMidiMeasureDel : public CMidiAtomOperation {
public:
    explicit COpMidiMeasureDel(CMidiMeasure* measure);
    explicit COpMidiMeasureDel(const Path& path);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;
};

// An instrument with an id and five values in the sequence's instrument list.
class COpMidiInstrumentIns : public CMidiAtomOperation {
public:
    COpMidiInstrumentIns(int32_t id, uint8_t program, int32_t device, uint8_t channel, bool percussion,
                         bool useNativePlayer);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_id;
    uint8_t m_program;
    int32_t m_device;
    uint8_t m_channel;
    bool m_percussion;
    bool m_useNativePlayer;
};

// Deletes an instrument. It refuses one that events still use, which would be left naming a destroyed
// instrument.
class COpMidiInstrumentDel : public CMidiAtomOperation {
public:
    explicit COpMidiInstrumentDel(CMidiInstrument* instrument);
    COpMidiInstrumentDel(int32_t id, uint8_t program, int32_t device, uint8_t channel, bool percussion,
                         bool useNativePlayer);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_id;
    uint8_t m_program;
    int32_t m_device;
    uint8_t m_channel;
    bool m_percussion;
    bool m_useNativePlayer;
};

// An instrument's own program.
class COpMidiInstrumentChg : public CMidiAtomOperation {
public:
    COpMidiInstrumentChg(CMidiInstrument* instrument, uint8_t program);
    COpMidiInstrumentChg(int32_t id, uint8_t oldProgram, uint8_t newProgram);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_id;
    uint8_t m_oldProgram;
    uint8_t m_newProgram;
};

// The sequence's ticks per quarter (CMidi::SetResolutionValue).
class COpMidiDivisionChg : public CMidiAtomOperation {
public:
    COpMidiDivisionChg(CMidi* midi, int32_t ticksPerQuarter);
    COpMidiDivisionChg(CMidi* midi, int32_t oldValue, int32_t newValue);
    std::unique_ptr<COperation> CreateInverse() const override;
    bool Execute() override;

private:
    int32_t m_oldValue;
    int32_t m_newValue;
};

// The plain functions behind the operations.
// A new track with the id and name inserted at index (clamped); false when the id is taken.
bool InsertMidiTrack(CMidiPart* part, int32_t id, int32_t index, const std::string& name);
// A new measure with the id for the track in the system; false when the slot is taken or the track cannot
// take a measure there.
bool InsertMidiMeasure(CMidiTrack* track, CMidiSystem* system, int32_t id);
// A new instrument with the id and values in the sequence's list; false when the id is taken.
bool InsertMidiInstrument(CMidi* midi, int32_t id, uint8_t program, int32_t device, uint8_t channel,
                          bool percussion, bool useNativePlayer);
