#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/ControlChange.h"
#include "score/model/MeasureChunk.h"

class CMidiChannelPressure;
class CMidiKeyPressure;
class CMidiMetaEvent;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiSysExEvent;
class CMidiTrackEvent;

// The raw MIDI event a MIDI-event chunk keeps, copied whole by GetData and SetData.
struct tagMidiChunkData {
    // The chunk's tag.
    uint32_t kind = 0;
    // From the start of the measure, in units of 1/43008 quarter note.
    int32_t time = 0;
    // The staff voice (0..3) whose instrument plays the event; −1 for none. Stored as one signed byte.
    int32_t voice = -1;
    // The meta type of meta events, the status byte (0xF0 or 0xF7) of system-exclusive events, else 0.
    int32_t subtype = 0;
    // Key, controller number, bend value or program (a byte); 0 for the other kinds.
    int32_t first = 0;
    // Pressure or controller value; 0 for the other kinds.
    int32_t second = 0;
    // The data bytes of meta and system-exclusive events.
    std::vector<uint8_t> data;

    bool operator==(const tagMidiChunkData&) const = default;
};

// A MIDI event that notation cannot show (pressure, controller, pitch bend, program change, meta and
// system-exclusive events), kept in a measure so that it plays back and survives editing and saving. It is
// not drawn and takes no room; its playback partner is built by the MIDI model from the record.
//
// Record body: the measure-chunk body, u32 subtype, u32 time, u8 voice (signed), then the kind's fields.
class CMidiChunk : public CMeasureChunk {
public:
    CMidiChunk(int32_t id, uint32_t kind);

    tagMidiChunkData GetData() const { return m_data; }
    // Replaces the record (the kind stays the chunk's) and has the MIDI model rebuild the partner event.
    virtual void SetData(const tagMidiChunkData& data);
    // Records the change when the transaction keeps a history; otherwise applies it at once.
    void SetDataWithUndo(COperationTransaction* transaction, const tagMidiChunkData& data);
    // Without undo: the time, the position fraction that time has in the measure, and the partner's times.
    void SetTime(int32_t time);
    int32_t GetTime() const { return m_data.time; }
    // With undo: into the measure of the own staff in the score column of the playback system (when it plays
    // in another one), then to the time (duration units from the measure start) and its position fraction.
    void MoveToSystemTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time);

    // A measure's time and position fraction are tied by its length.
    static int32_t PositionToTime(const CMeasure* measure, int32_t position);
    static int32_t TimeToPosition(const CMeasure* measure, int32_t time);

    int GetEventSubtype() const override { return m_data.subtype; }
    int32_t GetVoice() const override { return m_data.voice; }
    // The voice (−1..3) through SetDataWithUndo; nothing when it is the current one.
    void SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) override;
    // Records the current record first, so that undoing the deletion gives the re-created chunk its values.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Takes no room and cannot be hit.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The kinds paste themselves; the base pastes nothing.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

    // The partner event in the MIDI model, or null.
    CMidiTrackEvent* GetMidiEvent() const;

protected:
    // The kind's own fields after the common body.
    virtual void ReadFields(CZudReader& /*reader*/) {}
    virtual void WriteFields(CZudWriter& /*writer*/) const {}
    // The target measure and time of a copy at the own position plus the offset: moves on to the next
    // measures while the position lies past the end; false when there is no such measure.
    bool FindPasteTarget(CMeasure*& target, int32_t positionOffset, int32_t& time) const;
    // The kinds' common paste: finds the target measure and time, has `make(transaction, measure, id, time)`
    // insert the copy under a new id and maps the copy to this chunk. Defined and used in MidiChunk.cpp only.
    template <typename Make>
    void PasteWith(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                   int32_t positionOffset, Make make) const;
    // One integer field of the record through SetDataWithUndo; nothing when it already holds the value.
    void SetFieldWithUndo(COperationTransaction* transaction, int32_t tagMidiChunkData::*field,
                          int32_t value);
    // A record of the kind with the values given, the own kind and subtype.
    tagMidiChunkData& Data() { return m_data; }

private:
    tagMidiChunkData m_data;
};

// Channel pressure ('chpr'): the second parameter is the pressure.
class CChanPressureChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = MakeTag("chpr");
    explicit CChanPressureChunk(int32_t id) : CMidiChunk(id, kTag) {}

    int32_t GetPressure() const { return GetData().second; }
    void SetPressureWithUndo(COperationTransaction* transaction, int32_t pressure);
    // The playback partner, or null while the MIDI model has none for this chunk.
    CMidiChannelPressure* GetMidiChannelPressure() const;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

protected:
    CChanPressureChunk(int32_t id, uint32_t kind) : CMidiChunk(id, kind) {}
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// Key pressure ('kepr'): the first parameter is the key, the second the pressure.
class CKeyPressureChunk : public CChanPressureChunk {
public:
    static constexpr uint32_t kTag = MakeTag("kepr");
    explicit CKeyPressureChunk(int32_t id) : CChanPressureChunk(id, kTag) {}

    int32_t GetKey() const { return GetData().first; }
    void SetKeyWithUndo(COperationTransaction* transaction, int32_t key);
    // The playback partner, or null while the MIDI model has none for this chunk.
    CMidiKeyPressure* GetMidiKeyPressure() const;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

protected:
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// Controller change ('ctrl'): the first parameter is the controller, the second its value. Its playback is a
// controller event that the MIDI model registers through IControlChange.
class CControlEvChunk : public CMidiChunk, public IControlChange {
public:
    static constexpr uint32_t kTag = MakeTag("ctrl");
    explicit CControlEvChunk(int32_t id) : CMidiChunk(id, kTag) {}

    // Also rebuilds the first registered controller event.
    void SetData(const tagMidiChunkData& data) override;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    // The first registered controller event, or null.
    CMidiControlEvent* GetMidiControlEvent() const;

    // IControlChange: one event, played by the voice, with the controller and the value.
    int32_t GetEventCount() const override { return 1; }
    int32_t GetEventKind(int32_t) const override { return GetData().voice; }
    int32_t GetController() const override { return GetData().first; }
    int32_t GetEventValue(int32_t) const override { return GetData().second; }
    // Pushes the record to the registered events.
    void ApplyToPlayback() override;
    // The form the MIDI side calls when a controller value is edited: the value through SetDataWithUndo when
    // it differs from the stored one.
    void ApplyToPlayback(COperationTransaction* transaction, int32_t index, int32_t value);
    int32_t GetTimePosition() const override { return GetData().time; }
    // Into the measure of the own staff in the score system of the playback system when that differs from
    // the one playing it now, then the record's time (with undo).
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                    int32_t time) override;

protected:
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// Meta event ('meta'): the subtype is the meta type, the data its bytes.
class CMetaEvChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = MakeTag("meta");
    // The track-name meta type, which is never pasted.
    static constexpr int32_t kMetaTrackName = 3;

    CMetaEvChunk(int32_t id, int32_t metaType);

    int32_t GetMetaType() const { return GetData().subtype; }
    // The data bytes as text and back (bytes that declare no encoding).
    std::string GetText() const;
    // Stores the bytes directly: no undo, no partner refresh.
    void SetText(const std::string& text);
    void SetTextWithUndo(COperationTransaction* transaction, const std::string& text);
    // Always records (or applies) the bytes, even when they are the current ones.
    void SetDataBytesWithUndo(COperationTransaction* transaction, const std::vector<uint8_t>& bytes);
    // The playback partner, or null while the MIDI model has none for this chunk.
    CMidiMetaEvent* GetMidiMetaEvent() const;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

protected:
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// Pitch bend ('bend'): the first parameter is the bend value.
class CPitchBendChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = MakeTag("bend");
    explicit CPitchBendChunk(int32_t id) : CMidiChunk(id, kTag) {}

    int32_t GetBendValue() const { return GetData().first; }
    // The playback partner, or null while the MIDI model has none for this chunk.
    CMidiPitchBend* GetMidiPitchBend() const;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

protected:
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// Program change ('pchg'): the first parameter is the program, one byte.
class CProgramChangeChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = MakeTag("pchg");
    explicit CProgramChangeChunk(int32_t id) : CMidiChunk(id, kTag) {}

    int32_t GetProgram() const { return GetData().first; }
    // Compared and stored as a byte.
    void SetProgramWithUndo(COperationTransaction* transaction, int32_t program);
    // The playback partner, or null while the MIDI model has none for this chunk.
    CMidiProgramChange* GetMidiProgramChange() const;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

protected:
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// System-exclusive message ('sysx'): the subtype is the status byte, the data its bytes.
class CSysExEvChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = MakeTag("sysx");
    CSysExEvChunk(int32_t id, int32_t status);
    // The playback partner, or null while the MIDI model has none for this chunk.
    CMidiSysExEvent* GetMidiSysExEvent() const;

    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

protected:
    void ReadFields(CZudReader& reader) override;
    void WriteFields(CZudWriter& writer) const override;
};

// The insert operations: a chunk of the kind with the id at position 0 of the measure (recorded through the
// transaction), then its record with the values given and its position at the given time. Null without a
// measure or a transaction, or when the chunk made is not of the kind. InsertMetaEvChunk alone also works
// without a transaction.
CChanPressureChunk* InsertChanPressureChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                            int32_t time, int32_t voice, int32_t pressure);
CKeyPressureChunk* InsertKeyPressureChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                          int32_t time, int32_t voice, int32_t pressure, int32_t key);
CControlEvChunk* InsertControlEvChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                      int32_t time, int32_t voice, int32_t controller, int32_t value);
CMetaEvChunk* InsertMetaEvChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                int32_t metaType, int32_t time, const std::vector<uint8_t>& data);
CMetaEvChunk* InsertMetaTextChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                  int32_t metaType, int32_t time, const std::string& text);
CPitchBendChunk* InsertPitchBendChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                      int32_t time, int32_t voice, int32_t bendValue);
CProgramChangeChunk* InsertProgramChangeChunk(COperationTransaction* transaction, CMeasure* measure,
                                              int32_t id, int32_t time, int32_t voice, int32_t program);
CSysExEvChunk* InsertSysExEvChunk(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                  int32_t status, int32_t time, const std::vector<uint8_t>& data);
