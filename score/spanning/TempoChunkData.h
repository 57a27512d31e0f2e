#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CVerticalEventChunk;

// A gradual tempo change in general: the vertical events that stand between its markers, its vertical
// position and its begin and end values (percentages of the tempo in force where it starts). The line kinds
// (CAccelerandoChunkData) add their type, text and pieces.
//
// The event list and the events' lists of tempo changes always agree: the list changes only through the
// event's AddTempoChange and RemoveTempoChange.
class CTempoChunkData : public CLongChunkData {
public:
    // Default line height: own staff, step 16.
    static constexpr int32_t kDefaultBasePitch = 0x08801000;

    CTempoChunkData(uint32_t tag, int32_t id);
    // Releases every associated event.
    ~CTempoChunkData() override;

    bool HasBasePitch() const override { return true; }
    int32_t GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int32_t basePitch) override { m_basePitch = basePitch; }
    // Tempo changes act on every voice.
    int32_t GetVoice() const override { return -1; }
    void SetVoice(int32_t /*voice*/) override {}
    // The line reaches 9/8 of a staff size beyond the end marker.
    int32_t GetEndIndent(int32_t staffSize) const override;

    virtual int32_t GetBeginValue() const { return m_beginValue; }
    virtual int32_t GetEndValue() const { return m_endValue; }
    // Store the value; the playback group recomputes and the staff's MIDI track applies its changes.
    virtual void SetBeginValue(int32_t value);
    virtual void SetEndValue(int32_t value);

    // ---- Associated events
    const std::vector<CVerticalEventChunk*>& GetEvents() const { return m_events; }
    // The first and last associated event, or null.
    CVerticalEventChunk* GetFirstChunk() const { return m_events.empty() ? nullptr : m_events.front(); }
    CVerticalEventChunk* GetLastChunk() const { return m_events.empty() ? nullptr : m_events.back(); }
    // Called only by the event's AddTempoChange / RemoveTempoChange: append the event, or take every
    // occurrence out. The MIDI notes of the event's voices join or leave the playback group, which queues the
    // event's MIDI measure.
    void AddAssociatedChunk(CVerticalEventChunk* event);
    void RemoveAssociatedChunk(CVerticalEventChunk* event);
    // Every event drops the line.
    void ClearAssociations();
    // Releases every event, then lets every vertical event from the start marker up to the end marker take
    // the line.
    void AssociateEvents();
    void HighlightAssociatedChunks(bool on) override;
    // The group's members become the MIDI notes of the associated events' voices.
    void UpdatePlayback() override;
    // The playback times (absolute ticks) of the first event's start and the last event's end (its longest
    // duration after its onset), for the playback group: 0 without associated events and when the event's
    // system has no MIDI system.
    int32_t GetStartTime() const;
    int32_t GetEndTime() const;

protected:
    void RebuildAssociations() override { AssociateEvents(); }
    // The MIDI notes of the event's voices join (or leave) the playback group, which queues the event's MIDI
    // measure; nothing without a group.
    void AddEventToPlayback(const CVerticalEventChunk* event, bool add);
    // The base fields of the record: the base pitch after the common body.
    void ReadBase(CZudReader& reader);
    void WriteBase(CZudWriter& writer);

private:
    std::vector<CVerticalEventChunk*> m_events;
    int32_t m_basePitch = kDefaultBasePitch;
    int32_t m_beginValue = 100;
    int32_t m_endValue = 150;
};
