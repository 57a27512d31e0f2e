/*
 * Plays a slide as a chromatic run: the start note is shortened to one step and the keys strictly
 * between the two notes are filled with generated notes up to the end time. Both end notes are
 * looked up through the counterpart on each call, so a missing chunk, head or MIDI note shows up
 * as null. Apply works only in the start note's measure and ends each pass with Finish or
 * RemoveAll, so notes of an earlier pass do not outlast a slide that no longer plays.
 */
#include "midi/model/MidiGlissando.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "score/model/NoteChunk.h"
#include "score/spanning/GlissChunkData.h"

CMidiGlissando::CMidiGlissando(int32_t id) : CMidiNormalNoteAddingGroup(KindGlissando, id) {}

CGlissChunkData* CMidiGlissando::GetGlissando() const {
    return dynamic_cast<CGlissChunkData*>(GetCounterpart());
}

CMidiNote* CMidiGlissando::GetStartNote() const {
    const CGlissChunkData* glissando = GetGlissando();
    const CNoteChunk* head = glissando ? glissando->GetStartNote() : nullptr;
    return head ? head->GetMidiNote() : nullptr;
}

CMidiNote* CMidiGlissando::GetEndNote() const {
    const CGlissChunkData* glissando = GetGlissando();
    const CNoteChunk* head = glissando ? glissando->GetEndNote() : nullptr;
    return head ? head->GetMidiNote() : nullptr;
}

bool CMidiGlissando::RemoveNote(CMidiNote* note) {
    // The generated notes depend on both ends, so they go before either can leave the group.
    GetGenerated().RemoveAll();
    return CMidiNormalNoteAddingGroup::RemoveNote(note);
}

void CMidiGlissando::ApplyToMeasure(CMidiMeasure* /*measure*/) {
    InvalidateMeasures();
}

int32_t CMidiGlissando::GetStartTime() const {
    const CMidiNote* start = GetStartNote();
    return start ? start->GetTime() : 0;
}

void CMidiGlissando::Apply(CMidiMeasure* measure) {
    CMidiNote* first = GetStartNote();
    CMidiNote* second = GetEndNote();
    if (!first || !second) {
        GetGenerated().RemoveAll();
        return;
    }
    // The slide is made in the start note's measure; the end note's measure has nothing to add.
    if (first->GetMeasure() != measure)
        return;
    // Notes a slide that reached past the bar line left in later measures are made again from here.
    midi_ornament::RemoveGeneratedOutside(GetGenerated(), measure);
    // The run collects pointers from the list as it stands, so it must come after the removal
    // above.
    CMidiGeneratedRun run(GetGenerated(), measure);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);

    const int32_t firstKey = first->GetKey();
    const int32_t lastKey = second->GetKey();
    const int64_t startTime = first->GetTime();
    int64_t endTime = second->GetTime();
    // Keys 60 and 61 differ by 1 and leave nothing between them to play; a start note tied onward
    // or an end note tied from before also rules the slide out.
    const bool playable = !first->GetTiedTo() && !second->GetTiedFrom() && first->IsGroupEffective(this) &&
                          second->IsGroupEffective(this) && std::abs(lastKey - firstKey) > 1 &&
                          endTime > startTime;
    if (playable) {
        // An end note that starts a second slide gives it the second half of its length.
        const CNoteChunk* endHead = GetGlissando()->GetEndNote();
        if (endHead && endHead->GetGlissando(1))
            endTime -= second->GetDuration() / 2;
    }
    // The halving may bring the end to the start: nothing is left to slide over.
    if (!playable || endTime <= startTime) {
        // Nothing has been taken from the run, so the notes it collected are all leftovers and get
        // deleted.
        GetGenerated().Finish(run, measures);
        return;
    }

    const int32_t direction = firstKey < lastKey ? 1 : -1;
    const int32_t steps = std::abs(lastKey - firstKey);
    const double velocityStep = double(second->GetVelocity() - first->GetVelocity()) / steps;
    // From key 60 at tick 0 to key 64 at tick 480 there are 4 steps of 120: the start note keeps 0
    // to 120, then 61, 62 and 63 start at 120, 240 and 360.
    const double timeStep = double(endTime - startTime) / steps;
    const int32_t firstLength = int32_t(std::ceil(timeStep));
    midi_ornament::SetSoundingLength(first, firstLength);

    int64_t held = startTime + firstLength;
    double x = double(held) + timeStep;
    double velocity = first->GetVelocity();
    CMidiNote* previous = first;
    for (int32_t key = firstKey + direction; key != lastKey; key += direction) {
        const int32_t end = midi_ornament::Nearest(x);
        // Steps under a tick can round to the same end, and that key is skipped. With steps of 1/3
        // from tick 0, key 61 would end at 1.33, where the start note already ends, so 62 is the
        // first to sound, from 1 to 2.
        if (end != held) {
            CMidiNote* added = midi_ornament::Generate(GetGenerated(), run, *first, int32_t(held),
                                                       int32_t(end - held), previous);
            if (!added)
                break;
            // Generated notes copy the start note, so the key must be set on each piece the note
            // was split into.
            for (CMidiNote* piece = added; piece; piece = piece->GetTiedTo())
                piece->SetKey(key);
            added->SetSoundingVelocity(ClampMidiValue(midi_ornament::Nearest(velocity)), true);
            previous = added;
            held = end;
        }
        // Both advance even for a skipped key, which keeps time and velocity in step with the
        // pitch and stops rounding errors from adding up.
        x += timeStep;
        velocity += velocityStep;
    }
    GetGenerated().Finish(run, measures);
}
