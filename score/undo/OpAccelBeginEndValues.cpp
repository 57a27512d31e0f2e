/*
 * Changes both end values of a tempo-change line as one pair, so that undoing puts both back in
 * one step. The line is looked up through the path at each run.
 */
#include "score/undo/OpAccelBeginEndValues.h"

#include "score/spanning/TempoChunkData.h"

namespace {

tagTempoRange RangeOf(const CTempoChunkData* data) {
    // A null line reads as 0 and 0.
    return data ? tagTempoRange{data->GetBeginValue(), data->GetEndValue()} : tagTempoRange{};
}

} // namespace

COpAccelBeginEndValues::COpAccelBeginEndValues(CTempoChunkData* data, int32_t begin, int32_t end)
    : CValueChangeOperation(RangeOf(data), tagTempoRange{begin, end}) {
    SetPathFromLongChunkData(data, OwnPath());
}

COpAccelBeginEndValues::COpAccelBeginEndValues(const Path& path, tagTempoRange oldValue,
                                               tagTempoRange newValue)
    : CValueChangeOperation(oldValue, newValue) {
    // Only the ids are taken over; ResolveLongChunkData has to find the line from them.
    OwnPath().ids = path.ids;
}

bool COpAccelBeginEndValues::Execute() {
    auto* data = dynamic_cast<CTempoChunkData*>(ResolveLongChunkData());
    if (!data)
        return false;
    data->SetBeginValue(GetNewValue().begin);
    data->SetEndValue(GetNewValue().end);
    return true;
}
