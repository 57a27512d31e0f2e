/*
 * Creates a symbol of the class its tag selects and puts it into a measure under a given id.
 * Execute resolves only the measure; the id travels in the path's chunk entry, where the inverse
 * deletion finds it. CreateSimpleMeasureChunk does the work on the live measure.
 */
#include "score/undo/OpSimpleMeasureChunkIns.h"

#include "score/model/BreathChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpSimpleMeasureChunkDel.h"

// m_earlier keeps its -1, so a new symbol goes behind those already at its position.
COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t kind, int32_t id,
                                                   int32_t position)
    : m_tag(tag), m_kind(kind), m_position(position) {
    SetPathFromMeasure(measure, OwnPath());
    // Carried as a value: depth 0 never looks the id up.
    OwnPath().ids[PathChunk] = id;
}

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(const Path& path, uint32_t tag, int32_t kind,
                                                   int32_t position, int earlier)
    : m_tag(tag), m_kind(kind), m_position(position), m_earlier(earlier) {
    // The chunk entry comes along, but the depth is not raised: the symbol does not exist yet and
    // could not be found.
    OwnPath().ids = path.ids;
}

bool COpSimpleMeasureChunkIns::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    return CreateSimpleMeasureChunk(measure, m_tag, m_kind, GetPath().ids[PathChunk], m_position, m_earlier);
}

std::unique_ptr<COperation> COpSimpleMeasureChunkIns::CreateInverse() const {
    auto inverse = std::make_unique<COpSimpleMeasureChunkDel>(GetPath(), m_tag, m_kind, m_position);
    inverse->SetScore(GetScore());
    return inverse;
}

bool CreateSimpleMeasureChunk(CMeasure* measure, uint32_t tag, int32_t kind, int32_t id, int32_t position,
                              int earlier) {
    if (!measure)
        return false;
    // Stays null for a tag not listed here, and the measure is then still unchanged.
    std::unique_ptr<CSimpleMeasureChunk> chunk;
    if (tag == CBreathChunk::kTag)
        chunk = std::make_unique<CBreathChunk>(id);
    else if (tag == CDynaSymbolChunk::kTag)
        chunk = std::make_unique<CDynaSymbolChunk>(id, kind, measure->GetDocumentSettings());
    else if (tag == CExpressionChunk::kTag)
        chunk = std::make_unique<CExpressionChunk>(id);
    else if (tag == CRehearsalChunk::kTag)
        chunk = std::make_unique<CRehearsalChunk>(id, kind);
    else if (tag == CPedalChunk::kTag)
        chunk = std::make_unique<CPedalChunk>(id, kind);
    else if (tag == CTempoSymbolChunk::kTag)
        chunk = std::make_unique<CTempoSymbolChunk>(id, kind, measure->GetDocumentSettings());
    if (!chunk)
        return false;
    // Set before attaching, so that the measure takes in a symbol that already has its position.
    chunk->SetMeasurePosition(position);
    // The measure owns the symbol once it has taken it in.
    if (!chunk->AttachToMeasure(measure))
        return false;
    // The release keeps the symbol from being destroyed twice, here and by the measure. With
    // earlier at 1 it goes behind the first chunk at its position, with 0 before them all.
    if (measure->PlaceAtPosition(chunk.release(), earlier))
        measure->RefreshOrderDependents();
    // Comes last, when the mark has its final place in the order.
    if (tag == CDynaSymbolChunk::kTag && measure->GetStaff())
        measure->GetStaff()->RelinkDynamics();
    return true;
}
