/*
 * Turns the loudness of a chord into one modulation wheel event at the chord's onset, valued by
 * the mean velocity of its notes. SetChunk ties the group to a chord and registers it with that
 * chord's measures; Apply then creates the event or brings the existing one up to date. The
 * measure owns the event and m_event only points to it, so ReleaseEvent must clear the pointer
 * when the event is destroyed from elsewhere.
 */
#include "midi/model/MidiVelocityAsMod.h"

#include <memory>

#include "midi/model/Midi.h"
#include "midi/model/MidiArticulationGroup.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "score/model/DurationChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/structure/Measure.h"

namespace {
constexpr int32_t kModulationWheel = 1;
constexpr int64_t kFourteenBitMax = 16383;
} // namespace

CMidiVelocityAsMod::~CMidiVelocityAsMod() {
    DestroyEvent();
}

// The old chord's event and registrations are undone before m_chunk changes, because ChunkMeasures
// reads m_chunk. The members are rebuilt even when the chunk is the same, as its notes may differ.
void CMidiVelocityAsMod::SetChunk(CDurationChunk* chunk) {
    if (chunk != m_chunk) {
        DestroyEvent();
        for (CMidiMeasure* measure : ChunkMeasures())
            UnregisterMeasure(measure);
        m_chunk = chunk;
        for (CMidiMeasure* measure : ChunkMeasures())
            RegisterMeasure(measure);
    }
    RebuildMembers();
}

// The chord's own measure comes first, then the first measure of its system unless that is the
// same one. The list is empty without a chunk or a MIDI measure.
std::vector<CMidiMeasure*> CMidiVelocityAsMod::ChunkMeasures() const {
    std::vector<CMidiMeasure*> measures;
    CMeasure* scoreMeasure = m_chunk ? m_chunk->GetMeasure() : nullptr;
    CMidiMeasure* measure = scoreMeasure ? scoreMeasure->GetMidiMeasure() : nullptr;
    if (!measure)
        return measures;
    measures.push_back(measure);
    CMidiSystem* system = measure->GetSystem();
    if (CMidiMeasure* first = system ? system->GetFirstMeasure() : nullptr; first && first != measure)
        measures.push_back(first);
    return measures;
}

void CMidiVelocityAsMod::RebuildMembers() {
    RemoveAllNotes();
    // Only chords (of a staff or a tablature) have notes to follow.
    if (!CMidiArticulationGroup::IsChord(m_chunk))
        return;
    for (CMidiNote* note : CMidiArticulationGroup::ChordNotes(m_chunk)) {
        if (note->GetMeasure())
            AddNote(note);
    }
}

void CMidiVelocityAsMod::Refresh() {
    RebuildMembers();
    CMidiNoteGroup::Refresh();
    for (CMidiMeasure* measure : ChunkMeasures())
        RegisterMeasure(measure);
}

// Reached from the event's destructor through its group link. Forgetting the event here keeps the
// next Apply from using a dead pointer; it will create a new one.
void CMidiVelocityAsMod::ReleaseEvent(CMidiTrackEvent* event) {
    if (!m_removing && event == m_event)
        m_event = nullptr;
}

void CMidiVelocityAsMod::DestroyEvent() {
    CMidiControlEvent* event = m_event;
    m_event = nullptr;
    if (!event)
        return;
    m_removing = true;
    // With the link cut, the event's destructor does not call back into this group.
    event->SetGeneratingGroup(nullptr);
    // A measure that holds the event owns it and must delete it; an event in no measure is deleted
    // directly.
    if (CMidiMeasure* holder = event->GetMeasure())
        holder->DeleteEvent(event);
    else
        delete event;
    m_removing = false;
}

void CMidiVelocityAsMod::Apply(CMidiMeasure* measure) {
    CMeasure* scoreMeasure = m_chunk ? m_chunk->GetMeasure() : nullptr;
    CMidiMeasure* home = scoreMeasure ? scoreMeasure->GetMidiMeasure() : nullptr;
    const std::vector<CMidiNote*> notes = CMidiArticulationGroup::ChordNotes(m_chunk);
    CMidiTrack* track = home ? home->GetTrack() : nullptr;
    CMidiSystem* system = home ? home->GetSystem() : nullptr;
    // Tested before the measure is compared, so a call for either registered measure clears the
    // event once the chord has lost its notes or its place.
    if (!m_chunk || !m_chunk->CanHoldNotes() || !track || !system || notes.empty()) {
        DestroyEvent();
        return;
    }
    // The controller lives in the chord's own measure; the group's other registration only keeps it queued
    // with its system's conductor measure.
    if (measure != home)
        return;
    int32_t onset = 0;
    int32_t length = 0;
    ChordTimesInMeasure(m_chunk, home, onset, length);
    if (!m_event) {
        CMidiPart* part = track->GetPart();
        CMidi* midi = part ? part->GetMidi() : nullptr;
        auto created = std::make_unique<CMidiControlEvent>(midi ? midi->NewObjectId() : 0);
        created->SetTimes(onset, onset);
        created->SetGeneratingGroup(this);
        CMidiControlEvent* event = created.get();
        // AddEvent takes over ownership. m_event is set only on success, so a refused event is not
        // remembered and a later pass tries again.
        if (!home->AddEvent(std::move(created)))
            return;
        m_event = event;
    }
    m_event->SetGeneratingGroup(this);
    const int32_t tick = ClampToInt32(int64_t(system->GetStartTick()) + onset);
    // An existing event is moved only if the chord changed measure or onset. GetTime is absolute,
    // hence the comparison with the system start plus the onset.
    if (m_event->GetMeasure() != home || m_event->GetTime() != tick)
        track->MoveEvent(m_event, tick, false);
    m_event->SetPrimaryValue(kModulationWheel);
    m_event->SetInstrument(notes.front()->GetInstrument());
    int64_t sum = 0;
    for (const CMidiNote* note : notes)
        sum += note->GetVelocity();
    const int64_t mean = sum / int64_t(notes.size());
    // Scales the whole-number mean to the 14-bit range: velocities 90, 100 and 111 have mean 100
    // and give 12799. Velocity 127 gives 16255.
    m_event->SetValue(int32_t(mean * kFourteenBitMax / 128));
}
