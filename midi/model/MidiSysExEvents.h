#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/MidiTrackEvent.h"

// A system-exclusive message (status 0xF0): a kind byte and the data bytes.
class CMidiSysExEvent : public CMidiTrackEvent {
public:
    explicit CMidiSysExEvent(int32_t id) : CMidiTrackEvent(id, kStatusSysEx) {}
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    // Copies of the data.
    std::vector<uint8_t> GetData() const { return m_data; }
    void SetData(const std::vector<uint8_t>& data) { m_data = data; }
    int GetMessageCount() const override { return 0; }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;

    // Edits, insertion and parameter columns (the data in hexadecimal in column 5).
    // Undoable; nothing when equal. A linked event passes the bytes on to its CSysExEvChunk partner.
    bool ChangeData(COperationTransaction* transaction, const std::vector<uint8_t>& bytes);
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

protected:
    CMidiSysExEvent(int32_t id, uint32_t status, int32_t kind) : CMidiTrackEvent(id, status), m_kind(kind) {}
    void CopySysExTo(CMidiSysExEvent& clone) const;

private:
    int32_t m_kind = 0;
    std::vector<uint8_t> m_data;
};

// A system-common or escaped message (status 0xF7) of a given kind.
class CMidiSysCommon : public CMidiSysExEvent {
public:
    CMidiSysCommon(int32_t id, int32_t kind) : CMidiSysExEvent(id, kStatusSysCommon, kind) {}
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
};

// Undoable insertions in the group "Insert midi event"; into a measure linked to a score measure a
// CSysExEvChunk is inserted instead and its MIDI partner returned.
CMidiSysExEvent* InsertSysEx(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                             const std::vector<uint8_t>& bytes);
CMidiSysCommon* InsertSysCommon(COperationTransaction* transaction, int32_t kind, CMidiMeasure* measure,
                                int32_t time, const std::vector<uint8_t>& bytes);

// The event factory: the class of a status byte (and, for meta events, of the meta type) with the id and no
// measure; null for a status outside the table (a note-off makes nothing: notes carry their length).
std::unique_ptr<CMidiTrackEvent> CreateMidiEvent(int32_t id, uint32_t status, int32_t subtype);
