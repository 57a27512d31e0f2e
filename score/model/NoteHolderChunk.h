#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/DurationChunk.h"

class CNoteChunk;
class CTabulatureNoteChunk;

// Base of the chords (CStemChunk with its note heads, CTabulatureStemChunk with its fret numbers): a duration
// chunk that owns its notes in a list whose order the kind keeps. What does not depend on that order lives
// here: finding a note, the selection flags, the object list, removing a note with its MIDI note, deleting
// the notes with undo and the notes' part of the record.
template <class TNote> class CNoteHolderChunk : public CDurationChunk {
public:
    int GetNoteCount() const { return int(m_notes.size()); }
    // The note with the index in the list (null past the end), and the index of a note (-1 when it is not the
    // chord's).
    TNote* GetNoteAt(int index) const;
    int IndexOfNote(const TNote* note) const;
    // The note after the given one; the first for null; null after the last or for a note not in the chord.
    TNote* GetNextNote(const TNote* note) const;
    // Takes the note out of the list and hands it to the caller, its chord link cleared; its MIDI note leaves
    // the model and its measure is re-derived. Null when the chord does not hold it.
    std::unique_ptr<TNote> RemoveNote(TNote* note);

    bool CanHoldNotes() const override { return true; }
    bool HasContent() const override { return !m_notes.empty(); }
    // The chord's flags, then every note's.
    void Select() override;
    void Deselect() override;
    void SetInSelection(bool inSelection) override;
    // Every note takes its own selected state; the chord is in the selection when it or any note is, so a
    // selection saved for the clipboard keeps the chord's selected heads.
    bool UpdateInSelection() override;
    void ClearHighlightDeep() override;
    CChunk* FindChildById(int32_t id) override;
    // The notes, then the chord.
    void CollectObjects(std::vector<CScoreObject*>& list) override;
    // The notes' records in list order (with selectionOnly those in the selection).
    void SaveExtraRecords(CZudWriter& writer, bool selectionOnly) override;

protected:
    CNoteHolderChunk(uint32_t tag, int32_t id, int noteValue, int dots);
    ~CNoteHolderChunk() override;

    // The list changed (a note joined or left); after the list, before the MIDI measure is re-derived.
    virtual void OnNoteListChanged() = 0;
    // A note joined or left the list, which changes the room the chord needs: its column asks to be
    // respaced when the edit ends (CMeasure::RequestRespace). Moving a note asks for nothing.
    void RequestRespace();
    // A note that just joined the list asks for respacing and sounds: its MIDI note is built and its measure
    // re-derived.
    void SoundAddedNote(TNote* note);
    // Each note deletes itself with undo, first to last, so that undoing the deletion re-creates it.
    void DeleteNotesWithUndo(COperationTransaction* transaction);
    // Leaving the beam with undo lets undoing the deletion put the chord back into it; a beam left with one
    // chord lets it go, and a beam without chords goes.
    void LeaveBeamWithUndo(COperationTransaction* transaction);
    // A loaded note whose id stands in the row and whose own record names this chord joins the end of the
    // list (once, and only when no chord has taken it yet). Whether it joined.
    bool ClaimLoadedNote(TNote* note, int row);
    // The notes whose records go with the chord's, and their ids as the chord's record lists them.
    std::vector<TNote*> GetSavedNotes(bool selectionOnly) const;
    void WriteNoteIds(CZudWriter& writer, bool selectionOnly) const;

    // The chord of the tag in the voice slot of the event. A slot 0..3 already holding a chunk other than a
    // rest gives that chunk back unchanged; a rest there is deleted with undo first. Otherwise a new chord
    // with a new id is inserted (recorded when the transaction keeps a history; without a transaction the id
    // comes from the staff's counter); voice -1 lets the event choose its first free slot. Null when the
    // event refused it.
    static CDurationChunk* InsertChordInVoice(COperationTransaction* transaction, CVerticalEventChunk* event,
                                              int32_t voice, uint32_t tag, int32_t noteValue);

    std::vector<std::unique_ptr<TNote>> m_notes;
};

extern template class CNoteHolderChunk<CNoteChunk>;
extern template class CNoteHolderChunk<CTabulatureNoteChunk>;
