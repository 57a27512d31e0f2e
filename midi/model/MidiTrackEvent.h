#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "midi/model/MidiObject.h"

class CMidi;
class CMidiFileBuffer;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiParam;
class CMidiSystem;
class CMidiTrack;
class CMidiViewRecord;
class COperationTransaction;

// Base of every item of MIDI data. An event lives in exactly one MIDI measure, which owns it; a new event is
// detached (no measure) until a measure takes it in (CMidiMeasure::AddEvent).
//
// Times are ticks counted from the start tick of the system that holds the event's measure. Every event
// keeps two of them side by side: the time that sounds (playback and the measure's order use it) and the
// notated time, the time as written. Performance groups move the sounding time and leave the notated one;
// every move or creation sets both.
//
// The event families live in one header each: channel-voice base and duration events (MidiEvent.h,
// MidiDurationEvent.h), notes (MidiNote.h), pressure and control changes (MidiControlEvents.h), program
// change and pitch bend (MidiChannelEvents.h), meta events (MidiMetaEvents.h) and system exclusive
// (MidiSysExEvents.h).
class CMidiTrackEvent : public CMidiObject {
public:
    // Status bytes of the event kinds. Channel-voice events store the high nibble only; channel and device
    // come from the instrument when a message is built.
    static constexpr uint32_t kStatusNoteOff = 0x80;
    static constexpr uint32_t kStatusNoteOn = 0x90;
    static constexpr uint32_t kStatusKeyPressure = 0xA0;
    static constexpr uint32_t kStatusControl = 0xB0;
    static constexpr uint32_t kStatusProgram = 0xC0;
    static constexpr uint32_t kStatusChannelPressure = 0xD0;
    static constexpr uint32_t kStatusPitchBend = 0xE0;
    static constexpr uint32_t kStatusSysEx = 0xF0;
    static constexpr uint32_t kStatusSysCommon = 0xF7;
    static constexpr uint32_t kStatusMeta = 0xFF;
    // Meta types the model itself looks for.
    static constexpr int32_t kMetaTrackName = 3;
    static constexpr int32_t kMetaInstrumentName = 4;
    static constexpr int32_t kMetaEndOfTrack = 47;
    static constexpr int32_t kMetaTempo = 81;
    static constexpr int32_t kMetaTimeSignature = 88;
    static constexpr int32_t kMetaKeySignature = 89;
    // The sustain pedal controller, which the event order sorts by value within a tick.
    static constexpr int32_t kControllerSustain = 64;

    ~CMidiTrackEvent() override;

    // The stored status value (for channel-voice events the high nibble only).
    uint32_t GetStatusValue() const { return m_status; }
    // True for the channel-voice kinds 0x80..0xE0.
    bool IsChannelEvent() const { return m_status >= 0x80 && m_status < 0xF0; }
    // A note-off: an end marker (or a note read as a note-off).
    bool IsNoteOff() const { return m_status == kStatusNoteOff; }
    bool IsEndOfTrack() const { return m_status == kStatusMeta && GetSubType() == kMetaEndOfTrack; }
    // A control change of the sustain pedal.
    bool IsSustainEvent() const { return m_status == kStatusControl && GetSubType() == kControllerSustain; }

    // The measure that holds the event, null while detached.
    CMidiMeasure* GetMeasure() const { return m_measure; }
    // The track of the event's measure, or null when detached.
    CMidiTrack* GetTrack() const;
    // The system of the event's measure, or null.
    CMidiSystem* GetSystem() const;
    // The sequence that owns the event through its measure, track and part; null when any link is missing.
    CMidi* GetMidi() const;

    // Times within the measure (counted from the system's start).
    int32_t GetTimeInMeasure() const { return m_time; }
    int32_t GetNotatedTimeInMeasure() const { return m_notatedTime; }
    // Absolute ticks: the system's start tick plus the time; the time alone for a detached event (GetTime)
    // and 0 (GetNotatedTime), which callers test before relying on it.
    int32_t GetTime() const;
    int32_t GetNotatedTime() const;
    // SetTime then SetNotatedTime; true.
    bool SetTimes(int32_t time, int32_t notated);

    // The performance group that generated the event, null for events of the score, a file or an edit.
    CMidiNoteGroup* GetGeneratingGroup() const { return m_group; }
    void SetGeneratingGroup(CMidiNoteGroup* group) { m_group = group; }

    // Virtual operations of the event tree, in the order of the class family.
    // A new detached copy with the same id, or null for a kind that cannot be copied.
    virtual std::unique_ptr<CMidiTrackEvent> Clone() const { return nullptr; }
    // The meta type or controller number; 0 for other kinds.
    virtual int32_t GetSubType() const { return 0; }
    virtual bool HasDuration() const { return false; }
    // The first event of the chain this event belongs to (itself for most kinds).
    virtual CMidiTrackEvent* GetChainHead() { return this; }
    virtual void SetTime(int32_t time);
    virtual void SetNotatedTime(int32_t time);
    // Number of short messages the event sends: 1, meta events 0.
    virtual int GetMessageCount() const { return 1; }
    // The status with channel and device where the kind has them.
    virtual uint32_t GetStatus(int direction) const {
        (void)direction;
        return m_status;
    }
    // Short message i: status + (data1 << 8) + (data2 << 16); 0 for kinds without messages.
    virtual uint32_t GetMessage(int /*index*/) const { return 0; }
    virtual std::string GetDescription() const { return {}; }
    // Writes the event's standard MIDI file bytes (without the delta time before them) with the notated
    // values when notated is set, else the sounding ones; false only when the buffer cannot grow.
    virtual bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const = 0;
    // True unless excluded as generated.
    virtual bool IsPlayable(bool excludeGenerated) const { return !(excludeGenerated && m_group); }
    // Finds the instrument of the latest program change for the event's channel (channel-voice events).
    virtual void ReassignInstrument(COperationTransaction* /*transaction*/) {}
    // Undoable move to an absolute tick (COpMidiEventTimeChg), then the track's end of track follows.
    virtual bool ChangeTime(COperationTransaction* transaction, int32_t tick);
    // Undoable delete (COpMidiEventDel), then the track's end of track follows.
    virtual bool Remove(COperationTransaction* transaction);
    // Undoable insertion of a copy at a time of a measure; null for kinds that cannot be copied.
    virtual CMidiTrackEvent* InsertCopy(COperationTransaction* /*transaction*/, CMidiMeasure* /*measure*/,
                                        int32_t /*time*/) {
        return nullptr;
    }

    // Parameter columns (0 status, 1 channel or voice, 2 time, 3 duration, 4 pitch, 5-9 the kind's values).
    // CreateParam gives the editable parameter of a column (null for a column without editor); it reads its
    // text through GetParamText and applies through ApplyParam. ApplyParam records the change of a modified
    // parameter in one labelled group and answers whether it took the parameter. GetParamName is the
    // column's label as a string id, GetParamText the shown text (written values when notated is set).
    virtual int GetParamCount() const { return 6; }
    virtual std::unique_ptr<CMidiParam> CreateParam(int index);
    virtual bool ApplyParam(COperationTransaction* transaction, CMidiParam& param);
    virtual uint32_t GetParamName(int index) const;
    virtual std::string GetParamText(int index, bool notated) const;

    // The records of the views that show the event, by view (not owned). Setting replaces the view's record;
    // removing a view without record does nothing. A destroyed event tells every record it still lists.
    CMidiViewRecord* FindViewRecord(const void* view) const;
    void SetViewRecord(const void* view, CMidiViewRecord* record);
    void RemoveViewRecord(const void* view);

    // Detaches the event from its measure and hands it over; null when detached already.
    std::unique_ptr<CMidiTrackEvent> DetachFromMeasure();
    // Detaches the event and destroys it; false when it was in no measure (it is then left alone).
    bool DeleteFromMeasure();

protected:
    CMidiTrackEvent(int32_t id, uint32_t status) : CMidiObject(id), m_status(status) {}
    void SetStatusValue(uint32_t status) { m_status = status; }
    // Copies both times (for Clone).
    void CopyTimes(const CMidiTrackEvent& other) {
        m_time = other.m_time;
        m_notatedTime = other.m_notatedTime;
    }
    // Hooks of the measure: the event was filed in a measure, or taken out of one (it is destroyed next when
    // deleting is set).
    virtual void OnAttached() {}
    virtual void OnDetached(bool /*deleting*/) {}
    // The event's instrument use is added to (or taken from) the track's maps.
    virtual void OnTrackUse(CMidiTrack* /*track*/, bool /*add*/) {}

    // The sequence's transaction-free id source for helper events (markers, automatic events).
    int32_t NewObjectIdFromSequence() const;
    // Makes a parameter read its text from this event's columns and apply through ApplyParam.
    std::unique_ptr<CMidiParam> BindParam(std::unique_ptr<CMidiParam> param);

private:
    // The measure keeps this link in step with its event list and calls the hooks.
    friend class CMidiMeasure;

    uint32_t m_status;
    int32_t m_time = 0;
    int32_t m_notatedTime = 0;
    CMidiNoteGroup* m_group = nullptr;
    CMidiMeasure* m_measure = nullptr;
    // Most events are shown by no view or one: the list is made on first use.
    std::unique_ptr<std::vector<std::pair<const void*, CMidiViewRecord*>>> m_viewRecords;
};
