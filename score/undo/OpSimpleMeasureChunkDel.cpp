/*
 * Removes one positioned symbol, found through its path ids, and remembers enough to put it back
 * among its neighbours. Execute only resolves the path; DeleteSimpleMeasureChunk does the work on
 * the live symbol.
 */
#include "score/undo/OpSimpleMeasureChunkDel.h"

#include "score/model/DynaSymbolChunk.h"
#include "score/model/SimpleMeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpSimpleMeasureChunkIns.h"

// The neighbours are counted now, while the symbol still stands in its measure. With two chunks
// before it at the position, m_earlier is 2 and the inverse puts it back third.
COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(CSimpleMeasureChunk* chunk)
    : m_tag(chunk ? chunk->GetTag() : 0), m_kind(chunk ? chunk->GetKind() : 0),
      m_position(chunk ? chunk->GetPosition() : 0),
      m_earlier(chunk && chunk->GetMeasure() ? chunk->GetMeasure()->CountEarlierAtPosition(chunk) : -1) {
    SetPathFromMeasureChunk(chunk);
}

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(const Path& path, uint32_t tag, int32_t kind,
                                                   int32_t position)
    : m_tag(tag), m_kind(kind), m_position(position) {
    // At depth 0 the chunk id would not be looked up, and Execute needs the chunk itself.
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpSimpleMeasureChunkDel::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CSimpleMeasureChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    return DeleteSimpleMeasureChunk(chunk);
}

std::unique_ptr<COperation> COpSimpleMeasureChunkDel::CreateInverse() const {
    auto inverse =
        std::make_unique<COpSimpleMeasureChunkIns>(GetPath(), m_tag, m_kind, m_position, m_earlier);
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteSimpleMeasureChunk(CSimpleMeasureChunk* chunk) {
    CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    if (!measure)
        return false;
    // Tag and staff are read before the detach, which destroys the symbol.
    const bool dynamics = chunk->GetTag() == CDynaSymbolChunk::kTag;
    CStaff* staff = measure->GetStaff();
    if (!chunk->DetachFromMeasure(measure, true, nullptr))
        return false;
    // Done after the detach, so that the removed mark no longer counts.
    if (dynamics && staff)
        staff->RelinkDynamics();
    return true;
}
