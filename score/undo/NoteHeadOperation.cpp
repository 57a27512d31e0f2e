/*
 * Writes a note head's path from the head up to its chord, and hands a resolved head out only
 * while the chord on the same path still holds it.
 */
#include "score/undo/NoteHeadOperation.h"

#include "score/model/NoteBaseChunk.h"
#include "score/model/StemChunk.h"

void CNoteHeadOperation::SetPathFromNote(CNoteBaseChunk* note) {
    SetPathEntry(PathGrandchild, note);
    SetPathFromChord(note ? note->GetStem() : nullptr);
    // Set last so that the head's depth stands, whatever depth the chord's path left.
    SetDepth(3);
}

void CNoteHeadOperation::SetPathFromChord(CDurationChunk* chord) {
    SetPathFromVoiceChunk(chord);
}

CDurationChunk* CNoteHeadOperation::GetTargetHolder() const {
    CDurationChunk* chunk = GetTargetVoiceChunk();
    return chunk && chunk->CanHoldNotes() ? chunk : nullptr;
}

CStemChunk* CNoteHeadOperation::GetTargetChord() const {
    return dynamic_cast<CStemChunk*>(GetTargetVoiceChunk());
}

CNoteBaseChunk* CNoteHeadOperation::GetTargetNote() const {
    auto* note = dynamic_cast<CNoteBaseChunk*>(GetTargetChunk(PathGrandchild));
    const CDurationChunk* chord = GetTargetHolder();
    // A head that has since moved to another chord gives null.
    return note && chord && note->GetStem() == chord ? note : nullptr;
}
