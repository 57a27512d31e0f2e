#pragma once

#include <atomic>
#include <cstdint>

class CMidi;
class CMidiHint;
class CMidiInstrumentList;
class CPaletteStateRecord;
class COperationTransaction;
class CScore;
class IPropertiesOwner;

// The document's running counter of persistent object ids. Every transaction of the document and the page
// builders of all recognition threads take ids from it at the same time, so it is atomic.
using ObjectIdCounter = std::atomic<int32_t>;

// Takes a new id from a counter: its value after the increment (a counter at 0 gives 1 first). Without a
// counter the result is 0, which names no object.
inline int32_t TakeNextObjectId(ObjectIdCounter* counter) {
    return counter ? ++*counter : 0;
}

// What the model knows of the document a score belongs to. A stream reader carries one so that record bodies
// that link to document-level data can reach it; the reader holds null for part and selection copies.
class CDocumentContext {
public:
    virtual ~CDocumentContext() = default;

    // The document's score; null in a MIDI-only document.
    virtual CScore* GetScore() { return nullptr; }
    // The document's MIDI sequence, or null.
    virtual CMidi* GetMidi() { return nullptr; }
    // The document's object-id counter, or null.
    virtual ObjectIdCounter* GetIdCounter() { return nullptr; }
    // The document's settings store (its preferences and settings saved with the score), or null.
    virtual IPropertiesOwner* GetSettings() { return nullptr; }
    // The document's MIDI instrument list (the instruments of the staves' voices), or null.
    virtual CMidiInstrumentList* GetInstrumentList() { return nullptr; }
    // The document's palette state, saved with its score; null without a score document.
    virtual CPaletteStateRecord* GetPaletteState() { return nullptr; }
    // Sets or clears the document's modified flag (closing a non-empty undo group sets it).
    virtual void SetModifiedFlag(bool /*modified*/) {}
    // Counts one edit towards the document's next autosave; the undo history calls it after committing,
    // undoing or redoing a group.
    virtual void OnAutosaveEdit() {}
    // The document's edit transaction, or null.
    virtual COperationTransaction* GetTransaction() { return nullptr; }
    // Tells the document's MIDI views of a change of the MIDI model: a hint code and its data (null for
    // codes without data).
    virtual void UpdateMidiViews(int32_t /*hint*/, CMidiHint* /*data*/) {}
    // Tells every view of the document (score views and MIDI views) of playback: hint 1 a note starts or
    // stops sounding, 2 the play position moved, 13 the transport was reset to its start.
    virtual void UpdatePlaybackViews(int32_t /*hint*/, CMidiHint* /*data*/) {}
    // Tells the document's mini console that the transport changed its state (notification 13: reset,
    // prepared or stopped).
    virtual void NotifyTransportState(int32_t /*notification*/) {}
    // True while the document shows a per-track MIDI view.
    virtual bool HasPerTrackView() { return false; }
    // True while edits respace the columns whose content they change: the editor's Auto-Spacing switch where
    // a document has an editor, on elsewhere.
    virtual bool IsAutoSpacing() { return true; }
};
