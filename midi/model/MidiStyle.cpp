/*
 * Undoes the note splits a style has made across bar lines, so that its next pass starts from
 * unsplit notes. For a generated piece, the code walks back along the tie links to the note it
 * continues, gives that note its own length again and destroys the piece.
 */
#include "midi/model/MidiStyle.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiTrack.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"

void CMidiStyle::ApplyToMeasure(CMidiMeasure* measure) {
    CMidiNoteGroup::ApplyToMeasure(measure);
}

bool CMidiStyle::CollapseGeneratedIn(CMidiMeasure* measure) {
    if (!measure)
        return false;
    CMidiMeasure* next = measure->GetNext();
    bool nextChanged = false;
    // Repeats until no generated piece of the two measures is left: collapsing a chain destroys pieces.
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i < m_generated.GetCount(); ++i) {
            CMidiNote* piece = m_generated.GetNote(i);
            CMidiMeasure* holder = piece ? piece->GetMeasure() : nullptr;
            if (!holder)
                continue;
            if (holder != measure && holder != next)
                continue;
            // The first piece of the chain the score (or an edit) made.
            CMidiNote* head = piece->GetTiedFrom();
            // Steps back over this style's own pieces; null means that the chain has lost its
            // beginning.
            while (head && head->GetGeneratingGroup() == this)
                head = head->GetTiedFrom();
            // This piece continues a note that does not lie in the measure being collapsed, so it
            // stays.
            if (holder == next && head && head->GetMeasure() != measure)
                continue;
            if (holder == next)
                nextChanged = true;
            if (head && head->GetTrack()) {
                // The chain ends again at its first piece's own end.
                int32_t length = head->GetDuration();
                // Generated pieces are not counted: a 480 tick note with a generated 120 tick tail
                // goes back to 480.
                for (CMidiNote* kept = head->GetTiedTo(); kept && kept->GetGeneratingGroup() != this;
                     kept = kept->GetTiedTo())
                    length += kept->GetDuration();
                head->GetTrack()->SetNoteDuration(head, length);
                // The resize may already have destroyed the piece, so the list is searched by
                // pointer before the piece is read. A piece left in the list would be found again
                // on every round.
                if (m_generated.Contains(piece) && piece->GetMeasure())
                    piece->GetMeasure()->DeleteEvent(piece);
            } else {
                holder->DeleteEvent(piece);
            }
            again = true;
            break;
        }
    }
    return nextChanged;
}

void CMidiStyle::CollapseGeneratedInTrack(CMidiTrack* track) {
    if (!track)
        return;
    for (int i = 0; i < track->GetMeasureCount(); ++i)
        CollapseGeneratedIn(track->GetMeasure(i));
}
