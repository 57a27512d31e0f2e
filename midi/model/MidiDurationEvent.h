#pragma once

#include <cstddef>
#include <cstdint>

#include "midi/model/MidiEvent.h"

class CMidiDurationEndEvent;

// A channel-voice event with a length (notes). It owns its end marker, a CMidiDurationEndEvent filed in a
// measure at time + duration: destroying the event destroys the marker, destroying the marker clears the
// event's pointer. A duration event in no measure has no marker.
class CMidiDurationEvent : public CMidiEvent {
public:
    // Destroys the end marker.
    ~CMidiDurationEvent() override;

    bool HasDuration() const override { return true; }
    // Store the time and move the marker (re-filed in its measure).
    void SetTime(int32_t time) override;
    void SetNotatedTime(int32_t time) override;

    int32_t GetDuration() const { return m_duration; }
    int32_t GetNotatedDuration() const { return m_notatedDuration; }
    // Store the duration and move the marker.
    virtual void SetDuration(int32_t duration);
    virtual void SetNotatedDuration(int32_t duration);
    // SetDuration then SetNotatedDuration; true.
    bool SetDurations(int32_t duration, int32_t notated);
    // Stores the sounding time and duration, keeps the marker rule, then moves the marker to the new end.
    void SetTimeAndDuration(int32_t time, int32_t duration);
    // The status of the end marker (0x80 for notes).
    uint32_t GetEndStatus() const { return uint32_t(GetPrimaryValue()); }

    CMidiDurationEndEvent* GetEndEvent() const { return m_endEvent; }
    // Creates, keeps or drops the end marker: none in no measure or for a negative duration, else one.
    virtual void UpdateEndEvent();
    // A new marker with a fresh id, pointing at this event, timed at its end; not yet in a measure.
    std::unique_ptr<CMidiDurationEndEvent> CreateEndEvent() const;
    // Makes the marker this event's (null only clears the pointer): times set to the end, filed in this
    // event's measure when in none, then re-filed at its sorted place.
    void AttachEndEvent(std::unique_ptr<CMidiDurationEndEvent> marker);
    // Attaches a marker that a measure already holds.
    void AttachEndEvent(CMidiDurationEndEvent* marker);
    // Detaches and destroys the marker and clears the pointer.
    void DropEndEvent();
    // Takes the marker out of its measure and hands it over, its chain head cleared; null without one.
    std::unique_ptr<CMidiDurationEndEvent> TakeEndEvent();
    // The note-off bytes of the event's end marker, with the notated or the sounding values.
    virtual bool WriteEndMessage(CMidiFileBuffer& buffer, bool notated) const = 0;
    // Gives both durations the value and moves the marker to the new end, its chain head cleared, as taking
    // it off and attaching it again would. Only where the new end stays in this event's measure and the
    // marker is there: false, with nothing changed, otherwise.
    bool ResizeInMeasure(int32_t duration);
    // Stores the durations without any marker work (pieces being built, copies).
    void StoreDurations(int32_t duration, int32_t notated) {
        m_duration = duration;
        m_notatedDuration = notated;
    }

    // Column 3 shows the duration (the notated one when notated is set) as the duration column does.
    std::string GetParamText(int index, bool notated) const override;

protected:
    CMidiDurationEvent(int32_t id, uint32_t status, uint32_t endStatus)
        : CMidiEvent(id, status, int32_t(endStatus)) {}
    void OnAttached() override;
    void OnDetached(bool deleting) override;
    // Sets the marker's times to this event's end and re-files it.
    void PlaceEndEvent();

private:
    friend class CMidiDurationEndEvent;

    CMidiDurationEndEvent* m_endEvent = nullptr;
    int32_t m_duration = 0;
    int32_t m_notatedDuration = 0;
};

// The end marker (note-off) of a duration event. Its times are always the start event's end; its messages
// are the start event's in the note-off form. For a tie chain split at bar lines the marker of the last piece
// names the chain's first note as its chain head.
class CMidiDurationEndEvent : public CMidiTrackEvent {
public:
    CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* start);
    // Markers come from a pool of their own (MidiBlockPool.h): a build makes one per note.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;
    // Clears the start event's pointer when it names this marker.
    ~CMidiDurationEndEvent() override;

    CMidiDurationEvent* GetStartEvent() const { return m_start; }
    CMidiDurationEvent* GetChainHeadNote() const { return m_chainHead; }
    void SetChainHeadNote(CMidiDurationEvent* head) { m_chainHead = head; }

    int GetMessageCount() const override;
    uint32_t GetStatus(int direction) const override;
    uint32_t GetMessage(int index) const override;
    // The start event's note-off; the chain head's when one is set and the start event does not play.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // A start event exists and either a chain head is set or the start event plays.
    bool IsPlayable(bool excludeGenerated) const override;
    // Edits the first note of the start note's tie chain: a time column becomes that note's duration (the new
    // time minus the note's start in the parameter's values, at least 0); other columns pass on unchanged.
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;

private:
    friend class CMidiDurationEvent;

    CMidiDurationEvent* m_start;
    CMidiDurationEvent* m_chainHead = nullptr;
};
