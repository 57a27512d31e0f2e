/*
 * Moves one end of a beam, with the index deciding which height is read, stored and later
 * restored.
 */
#include "score/undo/OpBeamPitchEx.h"

#include "score/spanning/BeamChunkData.h"

// A true begin becomes index 0 and false becomes 1; the old height comes from that same end.
COpBeamPitchEx::COpBeamPitchEx(CBeamChunkData* beam, bool begin, int32_t height)
    : CValueChangeOperation(begin ? 0 : 1, beam ? (begin ? beam->GetBeginHeight() : beam->GetEndHeight()) : 0,
                            height) {
    SetPathFromLongChunkData(beam, OwnPath());
    SetMergeKey(MergePointPos);
}

COpBeamPitchEx::COpBeamPitchEx(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(index, oldValue, newValue) {
    OwnPath().ids = path.ids;
    // Set here too, so that both constructors give the same merge key.
    SetMergeKey(MergePointPos);
}

bool COpBeamPitchEx::Execute() {
    auto* beam = dynamic_cast<CBeamChunkData*>(ResolveLongChunkData());
    if (!beam)
        return false;
    if (GetIndex() == 0)
        beam->SetBeginHeight(GetNewValue());
    else
        beam->SetEndHeight(GetNewValue());
    return true;
}
