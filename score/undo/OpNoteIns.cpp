#include "score/undo/OpNoteIns.h"

#include "score/model/StemChunk.h"
#include "score/undo/OpNoteDel.h"

bool CreateNoteInChord(CStemChunk* chord, int32_t id) {
    if (!chord)
        return false;
    chord->CreateNote(id);
    return true;
}

COpNoteIns::COpNoteIns(CStemChunk* chord, int32_t id) {
    SetPathFromChord(chord);
    OwnPath().ids[PathGrandchild] = id;
}

COpNoteIns::COpNoteIns(const Path& path) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpNoteIns::Execute() {
    if (!EnsureResolved())
        return false;
    return CreateNoteInChord(GetTargetChord(), GetPath().ids[PathGrandchild]);
}

std::unique_ptr<COperation> COpNoteIns::CreateInverse() const {
    auto inverse = std::make_unique<COpNoteDel>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}
