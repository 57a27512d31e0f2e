/*
 * Adds a head with a preset id to either kind of chord; the id rides in the path so that the
 * matching delete can find the head later.
 */
#include "score/undo/OpNoteIns.h"

#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/undo/OpNoteDel.h"

// The result tells only whether the chunk is a chord of a known kind, not whether a head was
// added.
bool CreateNoteInChord(CDurationChunk* chord, int32_t id) {
    if (auto* stem = dynamic_cast<CStemChunk*>(chord)) {
        stem->CreateNote(id);
        return true;
    }
    if (auto* tablature = dynamic_cast<CTabulatureStemChunk*>(chord)) {
        tablature->CreateNote(id);
        return true;
    }
    return false;
}

COpNoteIns::COpNoteIns(CDurationChunk* chord, int32_t id) {
    SetPathFromChord(chord);
    OwnPath().ids[PathGrandchild] = id;
}

COpNoteIns::COpNoteIns(const Path& path) {
    // Resolution has to stop at the chord: the head named in the grandchild entry does not exist
    // until Execute has run.
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpNoteIns::Execute() {
    if (!EnsureResolved())
        return false;
    return CreateNoteInChord(GetTargetHolder(), GetPath().ids[PathGrandchild]);
}

std::unique_ptr<COperation> COpNoteIns::CreateInverse() const {
    auto inverse = std::make_unique<COpNoteDel>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}
