/*
 * Expands the notes under a trill line into alternating notes. Apply handles one measure per call:
 * it opens a run, expands the member notes that lie in that measure and closes the run with
 * Finish. Expand shortens the written note to the first of the row and chains the generated ones
 * behind it; RemoveNote follows that same chain to take them away again.
 */
#include "midi/model/MidiTrill.h"

#include <cmath>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "midi/model/MidiTrack.h"
#include "score/spanning/TrillChunkData.h"

CMidiTrill::CMidiTrill(int32_t id) : CMidiNormalNoteAddingGroup(KindTrill, id) {}

CTrillChunkData* CMidiTrill::GetTrill() const {
    return dynamic_cast<CTrillChunkData*>(GetCounterpart());
}

// The chain is walked to its end before anything is removed, since removing a note while walking
// could break the link to the next. The walk stops at the first note this group did not generate,
// such as a tied note of the score.
bool CMidiTrill::RemoveNote(CMidiNote* note) {
    std::vector<CMidiTrackEvent*> generated;
    for (CMidiNote* next = note ? note->GetChainNext() : nullptr; next && GetGenerated().Contains(next);
         next = next->GetChainNext())
        generated.push_back(next);
    for (CMidiTrackEvent* event : generated)
        GetGenerated().Remove(event);
    return CMidiNormalNoteAddingGroup::RemoveNote(note);
}

void CMidiTrill::Apply(CMidiMeasure* measure) {
    CTrillChunkData* trill = GetTrill();
    if (!trill) {
        // Without its trill line the group has nothing to play, so notes from earlier passes go
        // too.
        GetGenerated().RemoveAll();
        return;
    }
    CMidiGeneratedRun run(GetGenerated(), measure);
    // The members are copied: shortening a note re-sorts nothing here, but a member may leave on the way.
    std::vector<CMidiNote*> members;
    for (int i = 0; i < GetNoteCount(); ++i)
        members.push_back(GetNote(i));
    for (CMidiNote* note : members) {
        if (note->GetMeasure() == measure && midi_ornament::HeadOf(note) && note->IsGroupEffective(this))
            Expand(note, *trill, run);
    }
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    GetGenerated().Finish(run, measures);
}

void CMidiTrill::Expand(CMidiNote* note, const CTrillChunkData& trill, CMidiGeneratedRun& run) {
    const int32_t speed = trill.GetValue();
    // A trill without speed has no alternating notes.
    if (speed <= 0)
        return;
    const int64_t duration = std::max(note->GetDuration(), 1);
    const int64_t start = note->GetTime();
    const double quarters = double(duration) / midi_ornament::TicksPerQuarter(note);
    // Half the speed is the number of main and upper pairs per quarter, rounded up and at least
    // one. Speed 8 on a quarter of 480 ticks gives 4 pairs, hence 8 notes of 60 ticks.
    const int64_t pairs = std::max<int64_t>(int64_t(std::ceil(quarters * speed * 0.5)), 1);
    const int64_t length = duration / (2 * pairs);
    if (length <= 0 || length >= duration)
        return;
    const int32_t upper = midi_ornament::NeighbourKey(note, 1, trill.GetExtraFlag());
    CMidiNote* tied = midi_ornament::TakeTiedNote(note);
    midi_ornament::SetSoundingLength(note, int32_t(length));
    CMidiNote* last = nullptr;
    CMidiNote* previous = note;
    // The written note is number 0, so counting starts at 1; a note is added only if it ends
    // within the written duration.
    for (int64_t i = 1; start + (i + 1) * length <= start + duration; ++i) {
        CMidiNote* added = midi_ornament::Generate(GetGenerated(), run, *note, int32_t(start + i * length),
                                                   int32_t(length), previous);
        if (!added)
            break;
        // Odd positions take the upper key. A negative upper key leaves every added note on the
        // written key.
        added->SetKey(i % 2 == 1 && upper >= 0 ? upper : note->GetKey());
        last = previous = added;
    }
    if (!last) {
        // Nothing could be placed: the note keeps its tie.
        midi_ornament::HandOver(note, tied, true);
        return;
    }
    // The last note fills the written length.
    if (int64_t(last->GetTime()) + last->GetDuration() != start + duration)
        if (CMidiTrack* track = last->GetTrack())
            track->SetNoteDuration(last, int32_t(start + duration - last->GetTime()));
    // The tie continues only from a last note with the tied note's key that also ends where the
    // tied note starts; one ending on the upper key does not tie to the written key.
    midi_ornament::HandOver(
        last, tied, tied && tied->GetKey() == last->GetKey() && midi_ornament::EndsWhereStarts(last, tied));
}
