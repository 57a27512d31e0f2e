/*
 * Removes a head from its chord by stored path, pairing with the insert operation that takes the
 * same path back.
 */
#include "score/undo/OpNoteDel.h"

#include "score/model/NoteBaseChunk.h"
#include "score/undo/OpNoteIns.h"

bool DeleteNoteChunk(CNoteBaseChunk* note) {
    return note && note->DeleteFromStem();
}

COpNoteDel::COpNoteDel(CNoteBaseChunk* note) {
    SetPathFromNote(note);
}

COpNoteDel::COpNoteDel(const Path& path) {
    // The head must exist to be deleted, so the path resolves one level deeper than for an
    // insertion, which uses 2.
    SetDepth(3);
    OwnPath().ids = path.ids;
}

bool COpNoteDel::Execute() {
    if (!EnsureResolved())
        return false;
    return DeleteNoteChunk(GetTargetNote());
}

std::unique_ptr<COperation> COpNoteDel::CreateInverse() const {
    auto inverse = std::make_unique<COpNoteIns>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}
