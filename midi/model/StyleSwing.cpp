/*
 * Makes beamed eighths swing by changing the times and lengths of their MIDI notes, then puting
 * the notated values back. PreApply undoes the style's earlier splits in a measure, walks the
 * score's vertical events one voice slot at a time, pairs neighbouring eighths of a beam and hands
 * untied pairs to SwingPair. A pair across a bar line is handled in the pass over the second
 * eighth's measure. ApplyToMeasure therefore also marks the adjoining measures when a beam leads
 * into them.
 */
#include "midi/model/StyleSwing.h"

#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/DurationChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"

namespace {

constexpr int32_t kSlots = 4;

bool IsPlainEighth(const CDurationChunk* chord) {
    return chord && chord->GetNoteValue() == CDurationChunk::kEighth && chord->GetTupletCount() == 0;
}

// One tied note is enough to keep the whole chord out of a swing pair.
bool IsTied(const std::vector<CMidiNote*>& notes) {
    for (const CMidiNote* note : notes) {
        if (note->GetTiedFrom() || note->GetTiedTo())
            return true;
    }
    return false;
}

// The chord in the slot of the measure's last vertical event, or null.
CDurationChunk* LastChordInSlot(const CMeasure* measure, int32_t slot) {
    if (!measure)
        return nullptr;
    std::vector<CVerticalEventChunk*> events = measure->CopyVerticalEvents();
    return events.empty() ? nullptr : events.back()->GetVoiceChunk(slot);
}

CDurationChunk* FirstChordInSlot(const CMeasure* measure, int32_t slot) {
    if (!measure)
        return nullptr;
    std::vector<CVerticalEventChunk*> events = measure->CopyVerticalEvents();
    return events.empty() ? nullptr : events.front()->GetVoiceChunk(slot);
}

} // namespace

void CStyleSwing::PreApply(CMidiMeasure* measure) {
    CMeasure* scoreMeasure = measure ? measure->GetScoreMeasure() : nullptr;
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!scoreMeasure || !system || !measure->GetTrack())
        return;
    // Earlier splits of this style in the measure are undone first; a piece taken from the next measure
    // needs that measure's pass again.
    if (CollapseGeneratedIn(measure)) {
        if (CMidiMeasure* next = measure->GetNext())
            next->MarkChanged(false);
    }
    const int64_t start = system->GetStartTick();
    const std::vector<CVerticalEventChunk*> events = scoreMeasure->CopyVerticalEvents();
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // An eighth of the previous measure that ends at the bar line, not changed yet, may start a pair.
        const CDurationChunk* pending = nullptr;
        // Both tests on the first note are needed. An eighth already played as the second of a
        // pair still ends at the bar line (60 ticks moved by 20 and cut to 40), but its length no
        // longer equals the notated 60. The end test rejects a chord that stops before the bar
        // line.
        if (const CDurationChunk* last = LastChordInSlot(scoreMeasure->GetPrev(), slot);
            IsChord(last) && IsPlainEighth(last) && last->GetBeam()) {
            std::vector<CMidiNote*> notes = ChordNotes(last);
            const CMidiNote* first = notes.empty() ? nullptr : notes.front();
            if (first && first->GetDuration() == first->GetNotatedDuration() &&
                int64_t(first->GetTime()) + first->GetDuration() == start)
                pending = last;
        }
        for (const CVerticalEventChunk* event : events) {
            const CDurationChunk* chunk = event->GetVoiceChunk(slot);
            // A slot without a chord leaves pending as it is; the beam test below decides whether
            // the two eighths are neighbours.
            if (!IsChord(chunk))
                continue;
            const CDurationChunk* candidate =
                chunk->GetNoteValue() == CDurationChunk::kEighth ? chunk : nullptr;
            // The earlier eighth must be the direct predecessor in the same beam. Tuplet eighths
            // can become candidates but are turned down here.
            if (pending && candidate && candidate->GetBeam() &&
                candidate->GetBeam()->GetPreviousStem(candidate) == pending && IsPlainEighth(pending) &&
                IsPlainEighth(candidate)) {
                // A pair with a tie is not swung but still used up, so the grouping does not
                // shift: four beamed eighths pair as 1-2 and 3-4, never 2-3.
                if (!IsTied(ChordNotes(pending)) && !IsTied(ChordNotes(candidate)))
                    SwingPair(pending, candidate);
                pending = nullptr;
            } else {
                // A chord that closes no pair may open the next one; a chord of another note value
                // makes this null.
                pending = candidate;
            }
        }
    }
    SortGenerated();
}

void CStyleSwing::SwingPair(const CDurationChunk* first, const CDurationChunk* second) {
    int32_t delay = 0;
    for (CMidiNote* note : ChordNotes(first)) {
        CMidiTrack* track = note->GetTrack();
        if (!track || note->GetTiedFrom() || note->GetTiedTo())
            continue;
        const int32_t duration = note->GetDuration();
        const int32_t notated = note->GetNotatedDuration();
        // The product is formed in 64 bits and the division truncates: 60 gives 80 and a delay of
        // 20, 50 gives 66 and a delay of 16. Taking the delay from the truncated length lets the
        // second chord start exactly where the first ends.
        const int32_t length = int32_t(4 * int64_t(duration) / 3);
        track->SetNoteDuration(note, length);
        // Puts back the value read before the change. PreApply compares the two lengths to tell
        // whether an eighth has been swung.
        note->SetNotatedDuration(notated);
        AdoptContinuations(note);
        delay = length - duration;
    }
    for (CMidiNote* note : ChordNotes(second)) {
        CMidiTrack* track = note->GetTrack();
        if (!track || note->GetTiedFrom() || note->GetTiedTo())
            continue;
        const int32_t duration = note->GetDuration();
        const int32_t notatedTime = note->GetNotatedTimeInMeasure();
        const int32_t notated = note->GetNotatedDuration();
        // Both notated values are read before the move and restored only if it succeeds. With 50
        // ticks and a delay of 16, the note starts 16 later and lasts 33, ending one tick before
        // its former end.
        if (!track->MoveNote(note, note->GetTime() + delay, int32_t(2 * int64_t(duration) / 3)))
            continue;
        note->SetNotatedTime(notatedTime);
        note->SetNotatedDuration(notated);
        AdoptContinuations(note);
    }
}

void CStyleSwing::ApplyToMeasure(CMidiMeasure* measure) {
    CMidiStyle::ApplyToMeasure(measure);
    CMeasure* scoreMeasure = measure ? measure->GetScoreMeasure() : nullptr;
    if (!scoreMeasure)
        return;
    bool previous = false;
    bool next = false;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const CDurationChunk* first = FirstChordInSlot(scoreMeasure, slot);
        if (IsChord(first) && IsPlainEighth(first) && first->GetBeam() &&
            first->GetBeam()->GetPreviousStem(first))
            previous = true;
        // Wider than the test for the previous measure: any chord whose beam goes on counts,
        // whatever its note value. The next measure's pass is the one that would change this
        // chord.
        const CDurationChunk* last = LastChordInSlot(scoreMeasure, slot);
        if (IsChord(last) && last->GetBeam() && last->GetBeam()->GetNextStem(last))
            next = true;
    }
    if (previous && measure->GetPrevious())
        measure->GetPrevious()->MarkChanged(false);
    if (next && measure->GetNext())
        measure->GetNext()->MarkChanged(false);
}
