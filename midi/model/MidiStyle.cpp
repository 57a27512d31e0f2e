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

CMidiStyle::~CMidiStyle() {
    for (CMidiNote* note : m_generated)
        note->SetGeneratingGroup(nullptr);
}

CMidiNote* CMidiStyle::GetGenerated(int i) const {
    return i >= 0 && i < GetGeneratedCount() ? m_generated[size_t(i)] : nullptr;
}

void CMidiStyle::ApplyToMeasure(CMidiMeasure* measure) {
    CMidiNoteGroup::ApplyToMeasure(measure);
}

void CMidiStyle::ReleaseEvent(CMidiTrackEvent* event) {
    auto found = std::find(m_generated.begin(), m_generated.end(), event);
    if (found != m_generated.end())
        m_generated.erase(found);
}

void CMidiStyle::AdoptContinuations(CMidiNote* note) {
    for (CMidiNote* piece = note ? note->GetTiedTo() : nullptr; piece; piece = piece->GetTiedTo()) {
        if (piece->GetCounterpart())
            continue;
        if (piece->GetGeneratingGroup() == this)
            continue;
        if (piece->GetGeneratingGroup())
            break;
        piece->SetGeneratingGroup(this);
        m_generated.push_back(piece);
    }
}

bool CMidiStyle::CollapseGeneratedIn(CMidiMeasure* measure) {
    if (!measure)
        return false;
    CMidiMeasure* next = measure->GetNext();
    bool nextChanged = false;
    // Repeats until no generated piece of the two measures is left: collapsing a chain destroys pieces.
    for (bool again = true; again;) {
        again = false;
        for (CMidiNote* piece : m_generated) {
            CMidiMeasure* holder = piece->GetMeasure();
            if (holder != measure && holder != next)
                continue;
            // The first piece of the chain the score (or an edit) made.
            CMidiNote* head = piece->GetTiedFrom();
            while (head && head->GetGeneratingGroup() == this)
                head = head->GetTiedFrom();
            if (holder == next && head && head->GetMeasure() != measure)
                continue;
            if (holder == next)
                nextChanged = true;
            if (head && head->GetTrack()) {
                // The chain ends again at its first piece's own end.
                int32_t length = head->GetDuration();
                for (CMidiNote* kept = head->GetTiedTo(); kept && kept->GetGeneratingGroup() != this;
                     kept = kept->GetTiedTo())
                    length += kept->GetDuration();
                head->GetTrack()->SetNoteDuration(head, length);
                if (std::find(m_generated.begin(), m_generated.end(), piece) != m_generated.end() &&
                    piece->GetMeasure())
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

void CMidiStyle::SortGenerated() {
    std::vector<CMidiTrackEvent*> order(m_generated.begin(), m_generated.end());
    SortMidiEvents(order, false);
    for (size_t i = 0; i < order.size(); ++i)
        m_generated[i] = static_cast<CMidiNote*>(order[i]);
}

bool CMidiStyle::IsChord(const CDurationChunk* chunk) {
    return dynamic_cast<const CStemChunk*>(chunk) || dynamic_cast<const CTabulatureStemChunk*>(chunk);
}

std::vector<CMidiNote*> CMidiStyle::ChordNotes(const CDurationChunk* chunk) {
    std::vector<CMidiNote*> notes;
    if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk)) {
        for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head)) {
            if (CMidiNote* note = head->GetMidiNote())
                notes.push_back(note);
        }
    } else if (const auto* tablature = dynamic_cast<const CTabulatureStemChunk*>(chunk)) {
        for (int i = 0; i < tablature->GetNoteCount(); ++i) {
            if (CMidiNote* note = tablature->GetNoteAt(i) ? tablature->GetNoteAt(i)->GetMidiNote() : nullptr)
                notes.push_back(note);
        }
    }
    return notes;
}
