#include "score/undo/NoteHeadOperation.h"

#include "score/model/NoteBaseChunk.h"
#include "score/model/StemChunk.h"

void CNoteHeadOperation::SetPathFromNote(CNoteBaseChunk* note) {
    SetPathEntry(PathGrandchild, note);
    SetPathFromChord(note ? dynamic_cast<CStemChunk*>(note->GetStem()) : nullptr);
    SetDepth(3);
}

void CNoteHeadOperation::SetPathFromChord(CStemChunk* chord) {
    SetPathFromVoiceChunk(chord);
}

CStemChunk* CNoteHeadOperation::GetTargetChord() const {
    return dynamic_cast<CStemChunk*>(GetTargetVoiceChunk());
}

CNoteBaseChunk* CNoteHeadOperation::GetTargetNote() const {
    auto* note = dynamic_cast<CNoteBaseChunk*>(GetTargetChunk(PathGrandchild));
    const CStemChunk* chord = GetTargetChord();
    return note && chord && note->GetStem() == chord ? note : nullptr;
}
