/*
 * Replaces both counts and the text of a tuplet in one step, keeping the complete old and new
 * ratio so that undo brings back all three together.
 */
#include "score/undo/OpTupletSetData.h"

#include <utility>

#include "score/spanning/TupletChunkData.h"

namespace {

// No tuplet yields counts of 0 and an empty text.
tagTupletRatio RatioOf(const CTupletChunkData* tuplet) {
    if (!tuplet)
        return {};
    return {tuplet->GetActual(), tuplet->GetNormal(), tuplet->GetText()};
}

} // namespace

COpTupletSetData::COpTupletSetData(CTupletChunkData* tuplet, int32_t actual, int32_t normal,
                                   const std::string& text)
    : CValueChangeOperation(RatioOf(tuplet), tagTupletRatio{actual, normal, text}) {
    SetPathFromLongChunkData(tuplet, OwnPath());
}

// The ratios arrive by value and are moved on, which spares another copy of their strings.
COpTupletSetData::COpTupletSetData(const Path& path, tagTupletRatio oldRatio, tagTupletRatio newRatio)
    : CValueChangeOperation(std::move(oldRatio), std::move(newRatio)) {
    OwnPath().ids = path.ids;
}

bool COpTupletSetData::Execute() {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(ResolveLongChunkData());
    if (!tuplet)
        return false;
    const tagTupletRatio& ratio = GetNewValue();
    tuplet->SetRatio(ratio.actual, ratio.normal, ratio.text);
    return true;
}
