/*
 * Undoable change of a chord's own stem length. Execute goes through SetStemHeight, so undo and
 * redo re-arrange the heads as well.
 */
#include "score/undo/OpStemHeight.h"

#include "score/model/StemChunk.h"

bool SetStemHeight(CStemChunk* chord, int32_t length) {
    if (!chord)
        return false;
    chord->SetStemLength(length);
    // Has to follow SetStemLength, so that the heads are arranged with the new length in place.
    chord->ArrangeNoteHeads();
    return true;
}

COpStemHeight::COpStemHeight(CStemChunk* chord, int32_t length)
    : CValueChangeOperation(chord ? chord->GetStemLengthRaw() : 0, length) {
    SetMergeKey(MergeStemHeight);
    SetPathFromChord(chord);
}

COpStemHeight::COpStemHeight(const Path& path, int32_t oldLength, int32_t newLength)
    : CValueChangeOperation(oldLength, newLength) {
    SetMergeKey(MergeStemHeight);
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemHeight::Execute() {
    if (!EnsureResolved())
        return false;
    return SetStemHeight(GetTargetChord(), GetNewValue());
}
