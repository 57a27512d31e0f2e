/*
 * Stores a new position word in a rest reached through its voice path, under a merge key that lets
 * a drag fold together.
 */
#include "score/undo/OpRestBasePitch.h"

#include "score/model/RestChunk.h"

COpRestBasePitch::COpRestBasePitch(CRestChunk* rest, int32_t word)
    : CValueChangeOperation(rest ? rest->GetPositionWord() : 0, word) {
    SetMergeKey(MergeVerticalPos);
    SetPathFromVoiceChunk(rest);
}

COpRestBasePitch::COpRestBasePitch(const Path& path, int32_t oldWord, int32_t newWord)
    : CValueChangeOperation(oldWord, newWord) {
    SetMergeKey(MergeVerticalPos);
    // Two levels below the measure lead to the rest: its vertical event, then the chunk itself.
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpRestBasePitch::Execute() {
    if (!EnsureResolved())
        return false;
    auto* rest = dynamic_cast<CRestChunk*>(GetTargetVoiceChunk());
    if (!rest)
        return false;
    rest->SetPosition(GetNewValue());
    return true;
}
