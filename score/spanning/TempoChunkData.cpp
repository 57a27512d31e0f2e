/*
 * Keeps the vertical events that a gradual tempo change covers and passes the notes of their
 * voices to its playback group. Association runs through the events: the line asks an event to
 * take or drop it, and the event answers by calling AddAssociatedChunk or RemoveAssociatedChunk,
 * so both sides' lists stay in step. AssociateEvents rebuilds the list between the two markers,
 * and the start and end times are read from its first and last entries.
 */
#include "score/spanning/TempoChunkData.h"

#include <algorithm>

#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "platform/Arithmetic.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");

} // namespace

CTempoChunkData::CTempoChunkData(uint32_t tag, int32_t id) : CLongChunkData(tag, id) {}

CTempoChunkData::~CTempoChunkData() {
    // The events hold pointers to this line and must drop them before it goes.
    ClearAssociations();
}

int32_t CTempoChunkData::GetEndIndent(int32_t staffSize) const {
    // A staff size of 800 gives 900; the product is formed in 64 bits.
    return ClampToInt32(int64_t(staffSize) * 9 / 8);
}

void CTempoChunkData::SetBeginValue(int32_t value) {
    // Stored first so that the recomputation can see the new value.
    m_beginValue = value;
    RecomputePlayback();
    RefreshPlayback();
}

void CTempoChunkData::SetEndValue(int32_t value) {
    m_endValue = value;
    RecomputePlayback();
    RefreshPlayback();
}

void CTempoChunkData::AddAssociatedChunk(CVerticalEventChunk* event) {
    if (!event)
        return;
    m_events.push_back(event);
    AddEventToPlayback(event, true);
}

void CTempoChunkData::RemoveAssociatedChunk(CVerticalEventChunk* event) {
    // Takes out every occurrence, so an event listed twice is gone after one call.
    std::erase(m_events, event);
    AddEventToPlayback(event, false);
}

void CTempoChunkData::AddEventToPlayback(const CVerticalEventChunk* event, bool add) {
    CMidiNoteGroup* group = GetPlaybackGroup();
    // Without a group the event list still changes, and UpdatePlayback can collect the notes
    // later.
    if (!group || !event)
        return;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        if (add)
            AddChordToPlayback(event->GetVoiceChunk(slot), false);
        else
            RemoveChordFromPlayback(event->GetVoiceChunk(slot), false);
    }
    CMeasure* measure = event->GetMeasure();
    group->ApplyToMeasure(measure ? measure->GetMidiMeasure() : nullptr);
}

void CTempoChunkData::UpdatePlayback() {
    if (!GetPlaybackGroup())
        return;
    // Starts from an empty group so that notes of events no longer in the list do not stay; the
    // recomputation runs once, after all voices are in.
    ClearPlaybackNotes();
    for (const CVerticalEventChunk* event : m_events) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
            AddChordToPlayback(event->GetVoiceChunk(slot), false);
    }
    RecomputePlayback();
}

void CTempoChunkData::ClearAssociations() {
    // Works on a copy because each event calls back into RemoveAssociatedChunk, which erases from
    // m_events and would invalidate a loop over it.
    const std::vector<CVerticalEventChunk*> events = m_events;
    for (CVerticalEventChunk* event : events)
        event->RemoveTempoChange(this);
    m_events.clear();
}

void CTempoChunkData::AssociateEvents() {
    ClearAssociations();
    CLongChunkEnd* start = GetStart();
    CStaff* staff = start ? start->GetStaff() : nullptr;
    if (!staff)
        return;
    // Along the staff's chunks across measures, up to (not including) the end marker or the staff's end.
    for (CMeasureChunk* chunk = staff->FindNextChunk(start, 0); chunk && chunk != GetEnd();
         chunk = staff->FindNextChunk(chunk, 0)) {
        if (chunk->GetTag() != kTagVertical)
            continue;
        // The event adds itself to m_events through its callback, so the list ends up in staff
        // order.
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
            event->AddTempoChange(this);
    }
    // A line made, loaded or re-associated plays through its performance group.
    CreatePerformanceGroup(this);
}

void CTempoChunkData::HighlightAssociatedChunks(bool on) {
    HighlightListedChunks(m_events, on);
}

namespace {

// The absolute tick of a point of an event's measure, given in score units after the event's onset; 0 when
// the measure's system has no MIDI system.
int32_t EventTick(const CVerticalEventChunk* event, int32_t unitsAfterOnset) {
    const CMeasure* measure = event ? event->GetMeasure() : nullptr;
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    const CMidiSystem* midiSystem = system ? system->GetMidiSystem() : nullptr;
    if (!midiSystem)
        return 0;
    // Onset and offset are added as score units and converted together: onset 480 with 240 more
    // converts 720 units, then the system's start tick is added.
    const int64_t units = int64_t(event->GetOnset()) + unitsAfterOnset;
    return ClampToInt32(int64_t(midiSystem->GetStartTick()) +
                        midiSystem->DurationToTicks(ClampToInt32(units)));
}

} // namespace

int32_t CTempoChunkData::GetStartTime() const {
    return m_events.empty() ? 0 : EventTick(m_events.front(), 0);
}

int32_t CTempoChunkData::GetEndTime() const {
    if (m_events.empty())
        return 0;
    const CVerticalEventChunk* last = m_events.back();
    // The end is that of the last event in the list, even if an earlier one should sound longer.
    return EventTick(last, last->GetLongestDuration(false));
}

void CTempoChunkData::ReadBase(CZudReader& reader) {
    CLongChunkData::Read(reader);
    reader.ReadField(m_basePitch);
}

void CTempoChunkData::WriteBase(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteI32(m_basePitch);
}
