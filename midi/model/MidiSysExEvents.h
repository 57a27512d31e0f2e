#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/MidiTrackEvent.h"

// The name of a system message kind as the first column shows it ("System Exclusive", "Song Position"...;
// "Simple" for a kind without a name of its own).
std::string GetSysExKindName(int32_t kind);

// A system-exclusive message (status 0xF0): a kind byte and the data bytes. Not played; read from and
// written to standard MIDI files.
class CMidiSysExEvent : public CMidiTrackEvent {
public:
    explicit CMidiSysExEvent(int32_t id) : CMidiTrackEvent(id, kStatusSysEx) {}
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    // The kind stands for both the meta type and the status of the stored message.
    int32_t GetMetaType() const { return m_kind; }
    uint32_t GetStatus(int /*direction*/) const override { return uint32_t(m_kind); }
    // The data bytes after the status (for a system-exclusive message those that followed the length in the
    // file, a closing F7 included when it was there).
    const std::vector<uint8_t>& GetDataBytes() const { return m_data; }
    void SetDataBytes(const std::vector<uint8_t>& data) { m_data = data; }
    // The event's data as it is edited and changed: the data bytes (a system-common event puts its kind
    // first).
    virtual std::vector<uint8_t> GetData() const { return m_data; }
    virtual bool SetData(const std::vector<uint8_t>& data) {
        m_data = data;
        return true;
    }
    int GetMessageCount() const override { return 0; }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // F0, the data length, the data.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // The next length bytes become the data; false for a negative length or when fewer remain.
    virtual bool ReadData(int32_t length, CMidiFileBuffer& reader);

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
    int32_t m_kind = kStatusSysEx;
    std::vector<uint8_t> m_data;
};

// A system-common or escaped message (status 0xF7) of a given kind. Its file payload is the kind byte and the
// data, so reading it back gives the kind and the data that were written.
class CMidiSysCommon : public CMidiSysExEvent {
public:
    CMidiSysCommon(int32_t id, int32_t kind) : CMidiSysExEvent(id, kStatusSysCommon, kind) {}
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // The kind byte, then the data.
    std::vector<uint8_t> GetData() const override;
    // The bytes become the data; when there are any, the first becomes the kind and leaves the data.
    bool SetData(const std::vector<uint8_t>& data) override;
    // F7, (data length + 1), the kind byte, the data.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // The payload as SetData takes it; false for a negative length or a short payload.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;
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
