/*
 * Small building blocks for writing ornaments into a track. Neighbour pitches are worked out from
 * the score head behind a MIDI note, and the written note is shortened through its track. Its tie
 * can be taken off with TakeTiedNote before the ornament is generated and given to the last
 * generated note with HandOver. The functions keep no state of their own: results live in the
 * notes, the track and the generated list passed in.
 */
#include "midi/model/MidiOrnamentTools.h"

#include <cmath>
#include <limits>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiGeneratedList.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiTrack.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"

namespace midi_ornament {

CNoteChunk* HeadOf(const CMidiNote* note) {
    return note ? dynamic_cast<CNoteChunk*>(note->GetCounterpart()) : nullptr;
}

CMidiNote* LastHeadNote(const CStemChunk* chord) {
    const CNoteChunk* head = chord ? chord->GetLastNote() : nullptr;
    return head ? head->GetMidiNote() : nullptr;
}

int32_t NeighbourKey(const CMidiNote* note, int32_t steps, uint8_t accidental) {
    const CNoteChunk* head = HeadOf(note);
    if (!head)
        return -1;
    // The codes of the ornament record and of the head's own accidental byte agree on flats and sharps; every
    // other non-zero code reads as natural, which the pitch rule gives any kind it does not know.
    return head->ComputePitch(head->GetPositionWord() + steps, accidental);
}

int32_t TicksPerQuarter(const CMidiNote* note) {
    const CMidi* midi = note ? note->GetMidi() : nullptr;
    return midi && midi->GetResolution() > 0 ? midi->GetResolution() : 120;
}

void SetSoundingLength(CMidiNote* note, int32_t length) {
    CMidiTrack* track = note ? note->GetTrack() : nullptr;
    if (!track || length < 1)
        return;
    // Read before the track call, because SetNoteDuration may change the notated duration along
    // with the sounding one; it is written back afterwards.
    const int32_t notated = note->GetNotatedDuration();
    track->SetNoteDuration(note, length);
    note->SetNotatedDuration(notated);
}

CMidiNote* TakeTiedNote(CMidiNote* note) {
    CMidiNote* tied = note ? note->GetTiedTo() : nullptr;
    if (tied)
        note->SetTiedTo(nullptr);
    return tied;
}

bool EndsWhereStarts(const CMidiNote* first, const CMidiNote* second) {
    // The sum is formed in 64 bits, so a late start plus a long duration cannot overflow.
    return first && second && int64_t(first->GetTime()) + first->GetDuration() == int64_t(second->GetTime());
}

void HandOver(CMidiNote* last, CMidiNote* tied, bool tie) {
    if (!last || !tied || last == tied)
        return;
    if (tie)
        last->SetTiedTo(tied);
    else
        last->SetChainNext(tied);
}

CMidiNote* Generate(CMidiGeneratedList& generated, CMidiGeneratedRun& run, const CMidiNote& source,
                    int32_t tick, int32_t length, CMidiNote* previous) {
    CMidiNote* note = generated.GenerateNote(run, source, tick, length, previous);
    // Follows the ties only while the generating group stays the same, so a tie leading to a note
    // of another group ends the walk.
    for (CMidiNote* piece = note; piece && piece->GetGeneratingGroup() == note->GetGeneratingGroup();
         piece = piece->GetTiedTo()) {
        piece->SetNotatedTime(piece->GetTimeInMeasure());
        piece->SetNotatedDuration(piece->GetDuration());
    }
    return note;
}

void RemoveGeneratedOutside(CMidiGeneratedList& generated, const CMidiMeasure* measure) {
    // Collected first and removed afterwards, since removing inside the loop would change the list
    // being indexed.
    std::vector<CMidiTrackEvent*> doomed;
    for (int i = 0; i < generated.GetCount(); ++i) {
        CMidiNote* note = generated.GetNote(i);
        // Heads only: destroying a head takes its pieces with it.
        if (note && note->GetMeasure() != measure && !generated.Contains(note->GetTiedFrom()))
            doomed.push_back(note);
    }
    for (CMidiTrackEvent* event : doomed)
        generated.Remove(event);
}

// 2.5 gives 3 and -2.7 gives -2, as truncation goes toward zero. The negated comparison also
// catches NaN, which becomes the smallest value.
int32_t Nearest(double x) {
    const double rounded = std::trunc(x + 0.5);
    if (!(rounded >= double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (rounded > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

} // namespace midi_ornament
