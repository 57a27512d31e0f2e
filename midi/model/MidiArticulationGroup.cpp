/*
 * Keeps a group's members and measure registration in step with the chord it belongs to. SetChunk
 * drives this: it leaves the old chord's measure, lets the new chord take ownership, then refills
 * the members from the chord's heads. Membership is recorded on both sides, in the note's group
 * list and in the group's member list, and AddNote and RemoveNote are each entered twice to update
 * both.
 */
#include "midi/model/MidiArticulationGroup.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/structure/Measure.h"

void CMidiArticulationGroup::SetChunk(CDurationChunk* chunk) {
    if (chunk != m_chunk) {
        OnChunkChanging();
        CDurationChunk* old = m_chunk;
        // GetChunkMeasure reads m_chunk, so the old measure has to be left before the pointer
        // changes.
        if (CMidiMeasure* measure = GetChunkMeasure())
            UnregisterMeasure(measure);
        // Set before the handover: the nested SetChunk call then finds the chunk unchanged, skips
        // this block and goes straight to the rebuilding below.
        m_chunk = chunk;
        // The old chord hands the group over to the new one.
        if (std::unique_ptr<CMidiArticulationGroup> owned =
                old && chunk ? old->TakeArticulationGroup(this) : nullptr) {
            // AddArticulationGroup comes back here and rebuilds the members.
            chunk->AddArticulationGroup(std::move(owned));
            return;
        }
    }
    RegisterMeasure(GetChunkMeasure());
    // Emptied first because AddNote appends and ignores notes already present; without this, a
    // changed chord would keep stale members or lose its head order.
    RemoveAllNotes();
    for (CMidiNote* note : ChordNotes(m_chunk)) {
        if (note->GetMeasure())
            AddNote(note);
    }
}

// Null without a chord, without a score measure, or when that measure has no MIDI counterpart.
CMidiMeasure* CMidiArticulationGroup::GetChunkMeasure() const {
    CMeasure* measure = m_chunk ? m_chunk->GetMeasure() : nullptr;
    return measure ? measure->GetMidiMeasure() : nullptr;
}

void CMidiArticulationGroup::GetMeasures(std::vector<CMidiMeasure*>& measures) const {
    measures.clear();
    if (GetNoteCount() == 0)
        return;
    if (CMidiMeasure* measure = GetChunkMeasure())
        measures.push_back(measure);
}

void CMidiArticulationGroup::Refresh() {
    SyncMeasures();
    if (CMidiNote* first = GetNote(0))
        RegisterMeasure(first->GetMeasure());
}

// Returns true from the outer call, which goes through the note, and false from the nested call
// that does the appending. False therefore does not mean the note is missing from the members.
bool CMidiArticulationGroup::AddNote(CMidiNote* note) {
    if (!note)
        return false;
    if (!note->HasGroup(this)) {
        // The note lists the group first and calls back here.
        note->AddGroup(this);
        return true;
    }
    std::vector<CMidiNote*>& members = Members();
    if (std::find(members.begin(), members.end(), note) != members.end())
        return false;
    members.push_back(note);
    return false;
}

void CMidiArticulationGroup::AddNotes(std::span<CMidiNote* const> notes) {
    for (CMidiNote* note : notes)
        AddNote(note);
}

// The outer call asks the note to drop the group; a call made once the note no longer lists it
// erases the member. A note that was never a member still gives true.
bool CMidiArticulationGroup::RemoveNote(CMidiNote* note) {
    if (!note)
        return false;
    if (note->HasGroup(this)) {
        note->RemoveGroup(this);
        return true;
    }
    std::vector<CMidiNote*>& members = Members();
    auto found = std::find(members.begin(), members.end(), note);
    if (found != members.end())
        members.erase(found);
    if (members.empty() && !m_chunk)
        UnregisterAllMeasures();
    return true;
}

// Reads the chord's heads rather than the member list. The 0 returned when no head has a MIDI note
// looks the same as a chord at time 0.
int32_t CMidiArticulationGroup::GetStartTime() const {
    // The first head with a MIDI note, found without listing them all: the measure sorts its groups by this
    // time on every recomputation.
    if (const auto* stem = CStemChunk::Cast(m_chunk)) {
        for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head)) {
            if (CMidiNote* note = head->GetMidiNote())
                return note->GetTime();
        }
    } else if (const auto* tablature = dynamic_cast<const CTabulatureStemChunk*>(m_chunk)) {
        for (int i = 0; i < tablature->GetNoteCount(); ++i) {
            if (CMidiNote* note = tablature->GetNoteAt(i) ? tablature->GetNoteAt(i)->GetMidiNote() : nullptr)
                return note->GetTime();
        }
    }
    return 0;
}

bool CMidiArticulationGroup::IsChord(const CDurationChunk* chunk) {
    return CStemChunk::Cast(chunk) || dynamic_cast<const CTabulatureStemChunk*>(chunk);
}

std::vector<CMidiNote*> CMidiArticulationGroup::ChordNotes(const CDurationChunk* chunk) {
    std::vector<CMidiNote*> notes;
    if (const auto* stem = CStemChunk::Cast(chunk)) {
        for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head)) {
            if (CMidiNote* note = head->GetMidiNote())
                notes.push_back(note);
        }
    } else if (const auto* tablature = dynamic_cast<const CTabulatureStemChunk*>(chunk)) {
        // A tablature position may hold no note at all, so both the note and its MIDI note are
        // checked.
        for (int i = 0; i < tablature->GetNoteCount(); ++i) {
            if (CMidiNote* note = tablature->GetNoteAt(i) ? tablature->GetNoteAt(i)->GetMidiNote() : nullptr)
                notes.push_back(note);
        }
    }
    return notes;
}
