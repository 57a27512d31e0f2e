/*
 * Carries the four values of a tempo mark as one old and one new record, so that an edit is
 * applied by a single SetTempo call on the mark the path leads to.
 */
#include "score/undo/OpTempoMarkData.h"

#include "score/model/TempoMarkChunk.h"

namespace {
// With no mark the record keeps its defaults: 4, 0, 120 and displayed.
tagTempoMarkData DataOf(const CTempoMarkChunk* mark) {
    tagTempoMarkData data;
    if (mark) {
        mark->GetTempo(data.beat, data.dots, data.beatsPerMinute);
        data.displayed = mark->IsDisplayed();
    }
    return data;
}
} // namespace

COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* mark, int32_t beat, int32_t dots, int32_t beatsPerMinute,
                                   bool displayed)
    : CValueChangeOperation(DataOf(mark), tagTempoMarkData{beat, dots, beatsPerMinute, displayed}) {
    SetPathFromMeasureChunk(mark);
}

COpTempoMarkData::COpTempoMarkData(const Path& path, tagTempoMarkData oldData, tagTempoMarkData newData)
    : CValueChangeOperation(oldData, newData) {
    // Only the ids are copied from the path, so the depth is set here.
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpTempoMarkData::Execute() {
    if (!EnsureResolved())
        return false;
    auto* mark = dynamic_cast<CTempoMarkChunk*>(GetTargetChunk(PathChunk));
    if (!mark)
        return false;
    const tagTempoMarkData& data = GetNewValue();
    mark->SetTempo(data.beat, data.dots, data.beatsPerMinute, data.displayed);
    return true;
}
