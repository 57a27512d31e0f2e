/*
 * Shortens or lengthens the sounding notes of one chord in the given measure. A pass purges the
 * continuation pieces left from earlier passes, takes its percentage from the chord's
 * articulations, resizes the notes through the track and adopts whatever pieces the track ties on.
 * Removing a note draws on that same list of pieces.
 */
#include "midi/model/MidiStaccatoTenuto.h"

#include <algorithm>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiTrack.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

void CMidiStaccatoTenuto::Apply(CMidiMeasure* measure) {
    // Pieces of an earlier pass were cut off their notes when the measure was re-derived.
    if (m_generated.GetCount() > 0) {
        std::vector<CMidiMeasure*> measures;
        GetMeasures(measures);
        m_generated.Purge(measures);
    }
    const auto* chord = CStemChunk::Cast(GetChunk());
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    if (!chord || !track)
        return;
    const uint8_t amount = chord->GetArticulations().Get(m_staccato ? CStemArticulations::StaccatoPercentage
                                                                    : CStemArticulations::TenutoPercentage);
    if (amount & CStemArticulations::kEffectOff)
        return;
    const int64_t percentage = amount & 0x7F;
    const bool lastMeasure = !measure->GetNext();
    for (CNoteChunk* head = chord->GetFirstNote(); head; head = chord->GetNextNote(head)) {
        CMidiNote* note = head->GetMidiNote();
        if (!note || note->GetMeasure() != measure || note->GetTiedTo() || !note->IsGroupEffective(this))
            continue;
        const int64_t duration = note->GetDuration();
        // At 50 percent, 480 ticks become 240 as staccato and 720 as tenuto.
        int64_t length = m_staccato ? duration * percentage / 100 : duration + duration * percentage / 100;
        // No later measure can take a continuation: in a measure of 1920, a note at 1440
        // lengthened to 600 is cut to 480.
        if (lastMeasure)
            length = std::min<int64_t>(length, int64_t(measure->GetLength()) - note->GetTimeInMeasure());
        // A staccato share of 0 would give no length at all, so one tick is kept.
        length = std::clamp<int64_t>(length, 1, INT32_MAX);
        // Read before the resize and written back after it, so the notated duration stays as it
        // was.
        const int32_t notated = note->GetNotatedDuration();
        if (!track->SetNoteDuration(note, int32_t(length)))
            continue;
        note->SetNotatedDuration(notated);
        m_generated.AdoptContinuations(note);
    }
    m_generated.Sort();
}

bool CMidiStaccatoTenuto::RemoveNote(CMidiNote* note) {
    // The first generated piece goes with the pieces after it.
    if (CMidiNote* piece = note && !note->HasGroup(this) ? note->GetTiedTo() : nullptr;
        piece && m_generated.Contains(piece))
        m_generated.Remove(piece);
    return CMidiArticulationNoteAddingGroup::RemoveNote(note);
}
