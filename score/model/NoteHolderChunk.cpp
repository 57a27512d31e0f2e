/*
 * Keeps the notes of one chord and owns them, for staff heads and tablature notes alike. Adding or
 * removing a note also requests respacing, marks the playback measure as changed and brings the
 * MIDI measure up to date. Selection changes run from the chord down to its notes, while the
 * in-selection state can also be gathered upwards from them. When a document is loaded, notes are
 * claimed by matching ids on both sides; on saving, the id list and the note records come from the
 * same filtered list.
 */
#include "score/model/NoteHolderChunk.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "score/model/DocumentContext.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpStemIns.h"
#include "score/undo/OperationTransaction.h"

template <class TNote>
CNoteHolderChunk<TNote>::CNoteHolderChunk(uint32_t tag, int32_t id, int noteValue, int dots)
    : CDurationChunk(tag, id, noteValue, dots) {}

// Defined here, where the note classes are included, because destroying the list deletes the notes
// it owns.
template <class TNote> CNoteHolderChunk<TNote>::~CNoteHolderChunk() = default;

// ---- Notes
// ----------------------------------------------------------------------------------------------------

template <class TNote> TNote* CNoteHolderChunk<TNote>::GetNoteAt(int index) const {
    return index >= 0 && index < GetNoteCount() ? m_notes[size_t(index)].get() : nullptr;
}

template <class TNote> int CNoteHolderChunk<TNote>::IndexOfNote(const TNote* note) const {
    for (size_t i = 0; i < m_notes.size(); ++i)
        if (m_notes[i].get() == note)
            return int(i);
    return -1;
}

// Steps through the notes: null asks for the first, and null comes back after the last. A note
// that is not in this chord also gives null.
template <class TNote> TNote* CNoteHolderChunk<TNote>::GetNextNote(const TNote* note) const {
    if (!note)
        return GetNoteAt(0);
    const int index = IndexOfNote(note);
    return index < 0 ? nullptr : GetNoteAt(index + 1);
}

template <class TNote> void CNoteHolderChunk<TNote>::RequestRespace() {
    if (CMeasure* measure = GetMeasure())
        measure->RequestRespace();
}

// The MIDI note is placed before its measure is looked up and told to apply changes, so the update
// includes it. RemoveNote looks the measure up first instead, while the head is still attached.
template <class TNote> void CNoteHolderChunk<TNote>::SoundAddedNote(TNote* note) {
    RequestRespace();
    PlaceMidiNote(note);
    MarkPlaybackMeasureChanged();
    if (CMidiMeasure* measure = MidiMeasureOfHead(note))
        measure->ApplyChanges(true);
}

// Hands ownership to the caller; if the result is discarded, the note is destroyed. A note that is
// not in the list gives null and changes nothing.
template <class TNote> std::unique_ptr<TNote> CNoteHolderChunk<TNote>::RemoveNote(TNote* note) {
    const int index = IndexOfNote(note);
    if (index < 0)
        return nullptr;
    // The note's MIDI note leaves the model with it.
    CMidiMeasure* midiMeasure = MidiMeasureOfHead(note);
    RemoveMidiNote(note);
    std::unique_ptr<TNote> owned = std::move(m_notes[size_t(index)]);
    // The move leaves an empty pointer in the list. It has to be erased before OnNoteListChanged
    // runs, since code that walks the notes dereferences each entry without a check.
    m_notes.erase(m_notes.begin() + index);
    owned->SetStem(nullptr);
    OnNoteListChanged();
    RequestRespace();
    MarkPlaybackMeasureChanged();
    if (midiMeasure)
        midiMeasure->ApplyChanges(true);
    return owned;
}

// ---- Overrides
// ------------------------------------------------------------------------------------------------

template <class TNote> void CNoteHolderChunk<TNote>::Select() {
    CDurationChunk::Select();
    for (const auto& note : m_notes)
        note->Select();
}

template <class TNote> void CNoteHolderChunk<TNote>::Deselect() {
    CDurationChunk::Deselect();
    for (const auto& note : m_notes)
        note->Deselect();
}

template <class TNote> void CNoteHolderChunk<TNote>::SetInSelection(bool inSelection) {
    CDurationChunk::SetInSelection(inSelection);
    for (const auto& note : m_notes)
        note->SetInSelection(inSelection);
}

template <class TNote> bool CNoteHolderChunk<TNote>::UpdateInSelection() {
    bool any = IsSelected();
    // The note's call stands first in the expression, so it runs for each note even when the
    // result is already true. Swapping the operands would skip the remaining notes.
    for (const auto& note : m_notes)
        any = note->UpdateInSelection() || any;
    // Calls the base version on purpose: this class's own SetInSelection would push the combined
    // flag down to the notes and overwrite their individual states.
    CDurationChunk::SetInSelection(any);
    return any;
}

template <class TNote> void CNoteHolderChunk<TNote>::ClearHighlightDeep() {
    ClearHighlight();
    for (const auto& note : m_notes)
        note->ClearHighlight();
}

template <class TNote> CChunk* CNoteHolderChunk<TNote>::FindChildById(int32_t id) {
    for (const auto& note : m_notes)
        if (note->GetId() == id)
            return note.get();
    return nullptr;
}

template <class TNote> void CNoteHolderChunk<TNote>::CollectObjects(std::vector<CScoreObject*>& list) {
    for (const auto& note : m_notes)
        note->CollectObjects(list);
    list.push_back(this);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

template <class TNote> void CNoteHolderChunk<TNote>::DeleteNotesWithUndo(COperationTransaction* transaction) {
    // Takes the first note afresh on each round, because a deletion shrinks the list and would
    // invalidate an iterator.
    while (TNote* note = GetNoteAt(0)) {
        const size_t before = m_notes.size();
        note->DeleteWithUndo(transaction, 0);
        // A deletion that left the list at its old size would otherwise repeat on the same note
        // forever.
        if (m_notes.size() == before)
            break;
    }
}

template <class TNote> void CNoteHolderChunk<TNote>::LeaveBeamWithUndo(COperationTransaction* transaction) {
    CBeamChunkData* beam = GetBeam();
    if (!beam)
        return;
    beam->DeassociateWithUndo(transaction, this);
    // The staff is tidied only after this chord has left the beam, so that beams reduced to a
    // single chord can be released before the spanning symbols are rebuilt.
    if (CStaff* staff = GetMeasure() ? GetMeasure()->GetStaff() : nullptr) {
        staff->ReleaseSingleChordBeams(transaction);
        staff->RebuildSpanningSymbols(transaction);
    }
}

template <class TNote>
CDurationChunk* CNoteHolderChunk<TNote>::InsertChordInVoice(COperationTransaction* transaction,
                                                            CVerticalEventChunk* event, int32_t voice,
                                                            uint32_t tag, int32_t noteValue) {
    if (!event)
        return nullptr;
    if (voice >= 0 && voice < CVerticalEventChunk::kVoiceCount) {
        if (CDurationChunk* occupant = event->GetVoiceChunk(voice)) {
            // Anything but a rest keeps its place and is returned as it is, whatever tag and note
            // value were asked for. Callers must therefore not assume that the result is new.
            if (occupant->GetTag() != CRestChunk::kTag)
                return occupant;
            occupant->DeleteWithUndo(transaction, 0);
        }
    } else {
        // A voice out of range becomes -1, and no occupant is looked for or replaced.
        voice = -1;
    }
    int32_t id = 0;
    if (transaction) {
        id = transaction->NewObjectId();
    } else {
        CMeasure* measure = event->GetMeasure();
        CStaff* staff = measure ? measure->GetStaff() : nullptr;
        ObjectIdCounter* counter = staff ? staff->GetIdCounter() : nullptr;
        if (!counter)
            return nullptr;
        id = TakeNextObjectId(counter);
    }
    // The id is fixed before the insertion, so the recorded operation and the direct path use the
    // same one and the new chunk can be found by it below. The result is null if the event has no
    // such child.
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStemIns>(event, voice, tag, noteValue, id));
    else
        InsertDurationChunk(event, voice, tag, noteValue, id);
    return dynamic_cast<CDurationChunk*>(event->FindChildById(id));
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

template <class TNote> bool CNoteHolderChunk<TNote>::ClaimLoadedNote(TNote* note, int row) {
    // The link must hold from both sides: this chord's row lists the note's id, and the note names
    // this chord as its stem.
    if (!note || !HasPendingReference(row, note->GetId()) || note->GetPendingStemId() != GetId())
        return false;
    // Claim comes last, so a note already in the list is turned away without being claimed again.
    // After a successful claim the list takes the raw pointer into its own ownership.
    if (IndexOfNote(note) >= 0 || !note->Claim())
        return false;
    note->SetStem(this);
    m_notes.emplace_back(note);
    return true;
}

// WriteNoteIds and SaveExtraRecords both use this filter, so with the same flag the ids written
// match the notes saved, in the same order.
template <class TNote> std::vector<TNote*> CNoteHolderChunk<TNote>::GetSavedNotes(bool selectionOnly) const {
    std::vector<TNote*> saved;
    for (const auto& note : m_notes)
        if (!selectionOnly || note->IsInSelection())
            saved.push_back(note.get());
    return saved;
}

template <class TNote>
void CNoteHolderChunk<TNote>::WriteNoteIds(CZudWriter& writer, bool selectionOnly) const {
    std::vector<int32_t> ids;
    for (const TNote* note : GetSavedNotes(selectionOnly))
        ids.push_back(note->GetId());
    writer.WriteIntVector(ids);
}

template <class TNote>
void CNoteHolderChunk<TNote>::SaveExtraRecords(CZudWriter& writer, bool selectionOnly) {
    for (TNote* note : GetSavedNotes(selectionOnly))
        note->Save(writer, selectionOnly);
}

// The template's members are defined in this source file, so another note type needs its own line
// here or its users will not link.
template class CNoteHolderChunk<CNoteChunk>;
template class CNoteHolderChunk<CTabulatureNoteChunk>;
