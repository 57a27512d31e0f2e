#include "midi/model/MidiFermata.h"

#include <algorithm>
#include <memory>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTempoInForce.h"
#include "midi/model/MidiTrack.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteBaseChunk.h"
#include "score/structure/Measure.h"

namespace {

// Tempo events made by any fermata do not count as the tempo in force for a fermata.
bool MadeByFermata(const CMidiTempo* tempo) {
    const CMidiNoteGroup* group = tempo->GetGeneratingGroup();
    return group && group->GetKind() == CMidiNoteGroup::KindFermata;
}

// The fermata tempo in force at an absolute tick of the measure's part.
CMidiTempo* FermataTempoAt(const CMidiMeasure* measure, int32_t tick) {
    const CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    return FindTempoInForce(track ? track->GetPart() : nullptr, tick, MadeByFermata);
}

// The first-track measure of the measure's system.
CMidiMeasure* ConductorMeasureOf(const CMidiMeasure* measure) {
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    return system ? system->GetMeasure(0) : nullptr;
}

// The held tempo: the percentage of the reference's quarters per minute, rounded, at least 1.
int32_t HeldBpm(int32_t percentage, const CMidiTempo* reference) {
    const int32_t bpm = int32_t(double(percentage) * reference->GetBpm() / 100.0 + 0.5);
    return std::max(bpm, 1);
}

} // namespace

CMidiFermata::CMidiFermata() : CMidiNoteGroup(KindFermata, -1) {}

CMidiFermata::~CMidiFermata() {
    DestroyTempos();
}

CMidiMeasure* CMidiFermata::ChordMeasure() const {
    CMeasure* measure = m_chord ? m_chord->GetMeasure() : nullptr;
    return measure ? measure->GetMidiMeasure() : nullptr;
}

void CMidiFermata::SetChunk(CDurationChunk* chord) {
    if (chord != m_chord) {
        DestroyTempos();
        InvalidateMeasures();
        m_chord = chord;
    }
    Refresh();
    InvalidateMeasures();
}

void CMidiFermata::GetMeasures(std::vector<CMidiMeasure*>& measures) const {
    measures.clear();
    CMidiMeasure* measure = ChordMeasure();
    if (!measure)
        return;
    measures.push_back(measure);
    CMidiMeasure* conductor = ConductorMeasureOf(measure);
    if (conductor && conductor != measure)
        measures.push_back(conductor);
}

void CMidiFermata::Refresh() {
    RemoveAllNotes();
    if (m_chord && m_chord->CanHoldNotes()) {
        std::vector<CNoteBaseChunk*> heads;
        m_chord->AddNotesTo(heads);
        for (CNoteBaseChunk* head : heads) {
            if (CMidiNote* note = head->GetMidiNote(); note && note->GetMeasure())
                AddNote(note);
        }
    }
    CMidiNoteGroup::Refresh();
}

void CMidiFermata::ReleaseEvent(CMidiTrackEvent* event) {
    if (event == m_startTempo)
        m_startTempo = nullptr;
    if (event == m_endTempo)
        m_endTempo = nullptr;
}

void CMidiFermata::InvalidateMeasures() {
    const std::vector<CMidiMeasure*> measures = GetRegisteredMeasures();
    for (CMidiMeasure* measure : measures)
        measure->MarkChanged(false);
}

int32_t CMidiFermata::GetStartTime() const {
    CMidiMeasure* measure = ChordMeasure();
    if (!measure || !measure->GetSystem())
        return 0;
    int32_t onset = 0;
    int32_t length = 0;
    ChordTimesInMeasure(m_chord, measure, onset, length);
    return measure->GetSystem()->GetStartTick() + onset;
}

bool CMidiFermata::GetHeldSpan(int32_t& start, int32_t& end, int32_t& bpm) const {
    CMidiMeasure* measure = ChordMeasure();
    if (!m_chord || m_chord->GetFermata() == 0 || m_chord->GetFermataPercentage() <= 0 || !measure ||
        !measure->GetSystem() || !ConductorMeasureOf(measure))
        return false;
    int32_t onset = 0;
    int32_t length = 0;
    ChordTimesInMeasure(m_chord, measure, onset, length);
    if (length <= 0)
        return false;
    start = measure->GetSystem()->GetStartTick() + onset;
    end = start + length;
    // A tempo of 0 microseconds gives no quarters per minute to take a percentage of.
    const CMidiTempo* reference = FermataTempoAt(measure, start);
    if (!reference || reference->GetTempo() <= 0)
        return false;
    bpm = HeldBpm(m_chord->GetFermataPercentage(), reference);
    return true;
}

void CMidiFermata::Apply(CMidiMeasure* /*measure*/) {
    int32_t start = 0;
    int32_t end = 0;
    int32_t bpm = 0;
    CMidiMeasure* measure = ChordMeasure();
    CMidiMeasure* conductor = ConductorMeasureOf(measure);
    const CMidiTempo* after = nullptr;
    if (GetHeldSpan(start, end, bpm)) {
        after = FermataTempoAt(measure, end);
        if (!after)
            after = FermataTempoAt(measure, start);
    }
    if (!after || after->GetTempo() <= 0) {
        DestroyTempos();
        return;
    }
    int32_t restore = after->GetTempo();
    // Ending inside a longer fermata (the one ending last, of several) that holds a slower tempo than the
    // tempo in force here: the longer one's tempo comes back, not the tempo it interrupted.
    const CMidiFermata* outer = nullptr;
    int32_t outerEnd = 0;
    int32_t outerBpm = 0;
    for (int i = 0; i < conductor->GetGroupCount(); ++i) {
        const auto* other = dynamic_cast<const CMidiFermata*>(conductor->GetGroup(i));
        int32_t otherStart = 0;
        int32_t otherEnd = 0;
        int32_t otherBpm = 0;
        if (!other || other == this || !other->GetHeldSpan(otherStart, otherEnd, otherBpm))
            continue;
        if (otherStart < end && end < otherEnd && (!outer || otherEnd > outerEnd)) {
            outer = other;
            outerEnd = otherEnd;
            outerBpm = otherBpm;
        }
    }
    if (outer && outerBpm > 0 && outerBpm < after->GetBpm())
        restore = CMidiTempo::ConvertTempo(outerBpm);

    if (CMidiTempo* held = PlaceTempo(m_startTempo, conductor, start))
        held->SetBpm(bpm);
    if (CMidiTempo* back = PlaceTempo(m_endTempo, conductor, end))
        back->SetTempo(restore);
}

CMidiTempo* CMidiFermata::PlaceTempo(CMidiTempo*& own, CMidiMeasure* target, int32_t tick) {
    // An own event that something took out of its measure is let go.
    if (own && !own->GetMeasure())
        DestroyTempo(own);
    CMidiSystem* system = target->GetSystem();
    const int32_t time = tick - system->GetStartTick();
    // The tempo events already at that tick, in list order.
    std::vector<CMidiTempo*> there;
    for (int i = 0; i < target->GetEventCount(); ++i) {
        auto* tempo = dynamic_cast<CMidiTempo*>(target->GetEvent(i));
        if (tempo && tempo->GetTimeInMeasure() == time)
            there.push_back(tempo);
    }
    if (own && std::find(there.begin(), there.end(), own) != there.end())
        return own;
    // Another group's change at that tick carries the fermata's value instead of a second event there.
    if (!there.empty() && there.front()->GetGeneratingGroup() &&
        there.front()->GetGeneratingGroup() != this) {
        DestroyTempo(own);
        return there.front();
    }
    if (own && own->GetMeasure() == target) {
        own->SetTimes(time, time);
        target->InsertEventSorted(own, nullptr);
        return own;
    }
    std::unique_ptr<CMidiTrackEvent> held;
    if (own)
        held = own->GetMeasure()->RemoveEvent(own);
    if (!held) {
        const CMidiTrack* track = target->GetTrack();
        CMidi* midi = track && track->GetPart() ? track->GetPart()->GetMidi() : nullptr;
        auto created = std::make_unique<CMidiTempo>(midi ? midi->NewObjectId() : -1);
        created->SetGeneratingGroup(this);
        own = created.get();
        held = std::move(created);
    }
    own->SetTimes(time, time);
    if (!target->AddEvent(std::move(held))) {
        own = nullptr;
        return nullptr;
    }
    return own;
}

void CMidiFermata::DestroyTempo(CMidiTempo*& tempo) {
    if (!tempo)
        return;
    // The reference goes first, so the dying event's call back finds nothing to clear. An event outside
    // every measure is not the group's to delete (whoever took it out holds it): it only forgets the group.
    CMidiTempo* dying = tempo;
    tempo = nullptr;
    if (CMidiMeasure* measure = dying->GetMeasure())
        measure->DeleteEvent(dying);
    else
        dying->SetGeneratingGroup(nullptr);
}

void CMidiFermata::DestroyTempos() {
    DestroyTempo(m_startTempo);
    DestroyTempo(m_endTempo);
}
