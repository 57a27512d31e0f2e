// Operations of a vertical event over all its voices: whether two events can be joined, deleting voices,
// layout voices, edits of the selected voices, the selection, the note set and the mean velocity of its
// heads.
#include <algorithm>

#include "score/layout/TabFingering.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingVe.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Measure.h"

// Works on the event's fixed row of voice slots, where GetVoiceChunk gives null for an empty slot,
// so each walk has to pass over gaps. Edits of the selected voices first gather the chunks through
// the SelectedVoices or SelectedChords helper and then hand the caller's transaction to the
// chunks, which carry out the change. The queries and collectors leave the voices as they are and
// append to the caller's list. Laying out voices by position is the exception among the changes:
// it writes the layout voice directly, without a transaction.
bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk& other) const {
    // The voices of both events must fit into one event's slots together.
    if (CountVoices(false) + other.CountVoices(false) > kVoiceCount)
        return false;
    // Two voices of the same beam may not end up in one event, so each beamed voice here is
    // compared with each voice there. Unbeamed voices never block the merge.
    for (int v = 0; v < kVoiceCount; ++v) {
        const CDurationChunk* own = GetVoiceChunk(v);
        if (!own || !own->GetBeam())
            continue;
        for (int w = 0; w < kVoiceCount; ++w) {
            const CDurationChunk* theirs = other.GetVoiceChunk(w);
            if (theirs && theirs->GetBeam() == own->GetBeam())
                return false;
        }
    }
    return true;
}

// Ranks the occupied slots from left to right and numbers them from 10. With slots 0, 2 and 3 at
// left positions 30, 10 and 30, slot 2 gets 10, slot 0 gets 11 and slot 3 gets 12.
void CVerticalEventChunk::AssignLayoutVoicesByX() {
    int32_t order[kVoiceCount] = {};
    int count = 0;
    for (int32_t slot = 0; slot < kVoiceCount; ++slot)
        if (GetVoiceChunk(slot))
            order[count++] = slot;
    // The stable sort keeps voices with the same left position in slot order, so the numbering
    // doesn't vary between runs.
    std::stable_sort(order, order + count, [this](int32_t a, int32_t b) {
        return GetVoiceChunk(a)->GetLeft() < GetVoiceChunk(b)->GetLeft();
    });
    // Ranks 1 to 4 become layout voices 10 to 13.
    for (int rank = 0; rank < count; ++rank)
        GetVoiceChunk(order[rank])->m_layoutVoice = uint8_t(rank + 10);
}

// Acts on the first two selected voices in slot order; a third is ignored, and with fewer than two
// nothing changes.
void CVerticalEventChunk::SwapSelectedLayoutVoicesWithUndo(COperationTransaction* transaction) {
    CDurationChunk* first = nullptr;
    CDurationChunk* second = nullptr;
    for (int32_t slot = 0; slot < kVoiceCount && !second; ++slot) {
        CDurationChunk* chunk = GetVoiceChunk(slot);
        if (!chunk || !chunk->IsSelected())
            continue;
        (first ? second : first) = chunk;
    }
    if (!second)
        return;
    // Both values are read before either is set, since the first setter replaces a value that the
    // second one needs.
    const uint8_t firstVoice = first->GetLayoutVoice();
    const uint8_t secondVoice = second->GetLayoutVoice();
    if (firstVoice != secondVoice) {
        first->SetLayoutVoiceWithUndo(transaction, secondVoice);
        second->SetLayoutVoiceWithUndo(transaction, firstVoice);
    } else {
        // Exchanging equal voices would change nothing, so one of them moves up by 4 instead: the
        // one with the smaller column shift, or the first if the shifts are equal. Two voices at
        // 10 with shifts 0 and 1 become 14 and 10.
        CDurationChunk* raised = second->GetColumnShift() >= first->GetColumnShift() ? first : second;
        raised->SetLayoutVoiceWithUndo(transaction, uint8_t(firstVoice + 4));
    }
    // The arrangement comes last, so that it sees both new layout voices.
    ArrangeVoices();
}

void CVerticalEventChunk::RefreshPitches() {
    if (CMeasure* measure = GetMeasure())
        measure->UpdatePitchContext();
    // The measures of the visitors need an update of their own; a missing visitor, or one without
    // a measure, is skipped.
    for (CVisitingVe* visitor : {GetVisitingBelow(), GetVisitingAbove()})
        if (CMeasure* measure = visitor ? visitor->GetMeasure() : nullptr)
            measure->UpdatePitchContext();
}

// The pitches are refreshed after the assignment, so that the measures' pitch context is worked
// out from the new fingering.
void CVerticalEventChunk::ReassignTablatureWithUndo(COperationTransaction* transaction) {
    CTabFingering().Assign(transaction, this, -1);
    RefreshPitches();
}

void CVerticalEventChunk::DeleteAllVoicesWithUndo(COperationTransaction* transaction) {
    for (int v = 0; v < kVoiceCount; ++v)
        if (CDurationChunk* chunk = GetVoiceChunk(v))
            chunk->DeleteWithUndo(transaction, 0);
}

// HasContent alone decides; the type of the chunk isn't checked, so a voice other than a chord
// goes too if it reports no content.
void CVerticalEventChunk::DeleteEmptyChordsWithUndo(COperationTransaction* transaction) {
    for (int v = 0; v < kVoiceCount; ++v) {
        CDurationChunk* chunk = GetVoiceChunk(v);
        if (chunk && !chunk->HasContent())
            chunk->DeleteWithUndo(transaction, 0);
    }
}

// Returns the lowest slot still occupied after the deletions. With voices in slots 0 and 2 and
// only slot 0 selected, the answer is 2.
int32_t CVerticalEventChunk::DeleteSelectedWithUndo(COperationTransaction* transaction) {
    for (int v = 0; v < kVoiceCount; ++v) {
        CDurationChunk* chunk = GetVoiceChunk(v);
        if (chunk && chunk->IsSelected())
            chunk->DeleteWithUndo(transaction, 0);
    }
    if (m_arpeggio && m_arpeggio->IsSelected())
        m_arpeggio->DeleteWithUndo(transaction, 0);
    // The slots are read afresh here, because the deletions above may have emptied some. An event
    // that had no voices to begin with also falls through to its own deletion.
    for (int v = 0; v < kVoiceCount; ++v) {
        if (GetVoiceChunk(v))
            return v;
    }
    // The event itself goes; -1 tells the caller that no slot is left (the event's own answer, always
    // true, would read as slot 1).
    DeleteWithUndo(transaction, 0);
    return -1;
}

void CVerticalEventChunk::SelectVoices(const int32_t* voices, int count, bool clearOthers) {
    // The qualified call sets the flag of the event alone, through the base class and past any
    // override. It is cleared first and comes back only if a named slot holds a voice.
    CVeBaseChunk::SetInSelection(false);
    for (int v = 0; v < kVoiceCount; ++v) {
        CDurationChunk* chunk = GetVoiceChunk(v);
        if (!chunk)
            continue;
        // A null list or a count of 0 names no slot, so with clearOthers every voice is
        // deselected. Without clearOthers, unnamed voices keep their state.
        const bool named = voices && count > 0 && std::find(voices, voices + count, v) != voices + count;
        if (named) {
            chunk->SetInSelection(true);
            CVeBaseChunk::SetInSelection(true);
        } else if (clearOthers) {
            chunk->SetInSelection(false);
        }
    }
}

void CVerticalEventChunk::CollectTablatureNotes(std::vector<CTabulatureNoteChunk*>& list) const {
    for (int v = 0; v < kVoiceCount; ++v) {
        // The cast yields null for an empty slot as well as for another type of chunk, so one test
        // covers both.
        if (const auto* chord = dynamic_cast<const CTabulatureStemChunk*>(GetVoiceChunk(v)))
            chord->CollectNotes(list);
    }
}

namespace {

// The selected voice chunks of the event, slot by slot.
std::vector<CDurationChunk*> SelectedVoices(const CVerticalEventChunk& event) {
    // The list is a separate copy of the pointers, complete before the caller's first edit, so an
    // edit that changes the slots or the selection doesn't disturb the caller's loop. It doesn't
    // own the chunks.
    std::vector<CDurationChunk*> voices;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (chunk && chunk->IsSelected())
            voices.push_back(chunk);
    }
    return voices;
}

// The selected chords ('stem') of the event, slot by slot.
std::vector<CStemChunk*> SelectedChords(const CVerticalEventChunk& event) {
    std::vector<CStemChunk*> chords;
    for (CDurationChunk* chunk : SelectedVoices(event)) {
        // The tag must match exactly, so a chunk that casts to CStemChunk but carries another tag
        // is left out.
        if (chunk->GetTag() != CStemChunk::kTag)
            continue;
        if (auto* chord = dynamic_cast<CStemChunk*>(chunk))
            chords.push_back(chord);
    }
    return chords;
}

} // namespace

void CVerticalEventChunk::ShiftSelectedWithUndo(COperationTransaction* transaction, int32_t steps,
                                                int32_t staves) {
    for (CDurationChunk* chunk : SelectedVoices(*this)) {
        // Only the cast decides here, not the tag as in SelectedChords. A rest takes the steps but
        // not the staves, and other chunks stay put.
        if (auto* chord = dynamic_cast<CStemChunk*>(chunk))
            chord->ShiftPitchWithUndo(transaction, steps, staves);
        else if (auto* rest = dynamic_cast<CRestChunk*>(chunk))
            rest->ShiftPitchWithUndo(transaction, steps);
    }
}

void CVerticalEventChunk::ToggleHalfBeamSideOfSelectedWithUndo(COperationTransaction* transaction) {
    for (CDurationChunk* chunk : SelectedVoices(*this)) {
        // A chord toggles itself; another chunk that can hold notes has its parameter flipped
        // here, 0 to 1 and any other value to 0.
        if (auto* chord = dynamic_cast<CStemChunk*>(chunk))
            chord->ToggleHalfBeamSideWithUndo(transaction);
        else if (chunk->CanHoldNotes())
            chunk->SetParamWithUndo(transaction, CStemChunk::ParamHalfBeamSide,
                                    chunk->GetHalfBeamSide() == 0 ? 1 : 0);
    }
}

void CVerticalEventChunk::ChangeArticulationOfSelectedWithUndo(COperationTransaction* transaction,
                                                               int32_t code, bool above) {
    for (CStemChunk* chord : SelectedChords(*this))
        chord->ChangeArticulationWithUndo(transaction, code, above);
}

void CVerticalEventChunk::ResetArticulationsOfSelectedWithUndo(COperationTransaction* transaction) {
    for (CStemChunk* chord : SelectedChords(*this)) {
        chord->SetArticulationsWithUndo(transaction, CStemArticulations());
        // Each deletion takes the slur off the chord's list; one that stays would be deleted again, so the
        // walk stops there.
        for (int count = chord->GetSlurCount(); count > 0; --count) {
            // Index 0 is read each time because the list shrinks from the front, and the count
            // taken beforehand bounds the loop: three slurs give at most three rounds.
            CSlurChunkData* slur = chord->GetSlurAt(0);
            if (!slur || !slur->DeleteWithUndo(transaction) || chord->GetSlurAt(0) == slur)
                break;
        }
    }
}

void CVerticalEventChunk::SetHeadShapeOfSelectedWithUndo(COperationTransaction* transaction, int32_t shape) {
    for (CStemChunk* chord : SelectedChords(*this))
        chord->SetHeadShapeOfMatchingNotesWithUndo(transaction, nullptr, shape);
}

// Appends the voices in slot order without changing their selection flags or looking for entries
// already in the list.
void CVerticalEventChunk::AddVoicesToSelection(std::vector<CScoreObject*>& selection) const {
    for (int32_t slot = 0; slot < kVoiceCount; ++slot)
        if (CDurationChunk* chunk = GetVoiceChunk(slot))
            selection.push_back(chunk);
}

void CVerticalEventChunk::AddSelectedVoicesToSelection(std::vector<CScoreObject*>& selection) const {
    for (CDurationChunk* chunk : SelectedVoices(*this))
        selection.push_back(chunk);
}

// Groups the notes of all voices by MIDI pitch, lowest first. Notes at 64, 60 and 64 give a group
// for 60 with one note and a group for 64 with two.
void CVerticalEventChunk::CollectNoteSet(std::vector<PitchGroup>& set) const {
    std::vector<CNoteBaseChunk*> notes;
    for (int32_t slot = 0; slot < kVoiceCount; ++slot)
        if (const CDurationChunk* chunk = GetVoiceChunk(slot))
            chunk->AddNotesTo(notes);
    std::vector<PitchGroup> groups;
    for (CNoteBaseChunk* note : notes) {
        const int32_t pitch = note->GetMidiPitch(false);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [pitch](const PitchGroup& g) { return g.pitch == pitch; });
        if (group == groups.end()) {
            groups.push_back(PitchGroup{pitch, {}});
            // Adding a group may move the vector's storage and invalidate the iterator, so it is
            // taken again from the end.
            group = groups.end() - 1;
        }
        group->notes.push_back(note);
    }
    // Pitches are distinct, so the order of the groups is total.
    std::sort(groups.begin(), groups.end(),
              [](const PitchGroup& a, const PitchGroup& b) { return a.pitch < b.pitch; });
    // Only the new groups are sorted. They go behind whatever the set already holds and aren't
    // merged with groups of equal pitch there.
    set.insert(set.end(), std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end()));
}

// Chunks that aren't a CStemChunk, such as empty slots, add nothing to the count.
int CVerticalEventChunk::CountNotes() const {
    int count = 0;
    for (int32_t slot = 0; slot < kVoiceCount; ++slot)
        if (const auto* chord = dynamic_cast<const CStemChunk*>(GetVoiceChunk(slot)))
            count += chord->GetNoteCount();
    return count;
}

bool CVerticalEventChunk::HasTablatureChord() const {
    for (int32_t slot = 0; slot < kVoiceCount; ++slot) {
        const CDurationChunk* chunk = GetVoiceChunk(slot);
        // Compares the tag, whereas CollectTablatureNotes goes by the class.
        if (chunk && chunk->GetTag() == CTabulatureStemChunk::kTag)
            return true;
    }
    return false;
}
