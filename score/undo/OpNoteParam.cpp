#include "score/undo/OpNoteParam.h"

#include "score/model/NoteBaseChunk.h"

bool SetNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value) {
    if (!note)
        return false;
    note->SetParam(index, value);
    return true;
}

COpNoteParam::COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value)
    : CValueChangeOperation(index, note ? note->GetParam(index) : 0, value) {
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
