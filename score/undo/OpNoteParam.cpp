#include "score/undo/OpNoteParam.h"

#include "score/model/NoteBaseChunk.h"

bool SetNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value) {
    if (!note)
        return false;
    note->SetParam(index, value);
    return true;
}

namespace {
// The value a change of the parameter sets back on undo. The velocity parameter reads as the velocity that
// sounds but stores the nominal one: the nominal one is what undo must restore.
int32_t StoredParam(const CNoteBaseChunk* note, int32_t index) {
    if (!note)
        return 0;
    return index == CNoteBaseChunk::kParamVelocity ? note->GetVelocity() : note->GetParam(index);
}
} // namespace

COpNoteParam::COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value)
    : CValueChangeOperation(index, StoredParam(note, index), value) {
    SetMergeKey(MergeNoteParam);
    SetPathFromNote(note);
}

COpNoteParam::COpNoteParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(index, oldValue, newValue) {
    SetMergeKey(MergeNoteParam);
    SetDepth(3);
    OwnPath().ids = path.ids;
}

bool COpNoteParam::Execute() {
    if (!EnsureResolved())
        return false;
    return SetNoteParam(GetTargetNote(), GetIndex(), GetNewValue());
}
