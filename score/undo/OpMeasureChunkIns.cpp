/*
 * Builds a new measure chunk and hands it to a measure. Execute resolves only the measure and
 * passes the stored values to CreateMeasureChunk, which makes, positions, attaches and orders the
 * chunk; the inverse deletes it by the same id.
 */
#include "score/undo/OpMeasureChunkIns.h"

#include "score/model/MeasureChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkDel.h"

COpMeasureChunkIns::COpMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t id, int32_t position,
                                       int32_t subtype)
    : m_tag(tag), m_position(position), m_subtype(subtype) {
    SetPathFromMeasure(measure, OwnPath());
    // Carried as a value: depth 0 never looks the id up.
    OwnPath().ids[PathChunk] = id;
}

COpMeasureChunkIns::COpMeasureChunkIns(const Path& path, uint32_t tag, int32_t position, int32_t subtype,
                                       int earlier)
    : m_tag(tag), m_position(position), m_subtype(subtype), m_earlier(earlier) {
    // The depth is left alone here, unlike in the deletion: the chunk does not exist yet, so its
    // id must not be looked up.
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkIns::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    return CreateMeasureChunk(m_tag, GetPath().ids[PathChunk], measure, m_position, m_subtype, m_earlier);
}

std::unique_ptr<COperation> COpMeasureChunkIns::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureChunkDel>(GetPath(), m_tag, m_position, m_subtype);
    inverse->SetScore(GetScore());
    return inverse;
}

bool CreateMeasureChunk(uint32_t tag, int32_t id, CMeasure* measure, int32_t position, int32_t subtype,
                        int earlier) {
    if (!measure)
        return false;
    std::unique_ptr<CMeasureChunk> chunk = CObjectFactory::CreateMeasureChunk(tag, id, subtype);
    if (!chunk)
        return false;
    // Set before attaching, so the measure receives the chunk with its position already in place.
    chunk->SetMeasurePosition(position);
    // The measure owns the chunk once it has taken it in.
    if (!chunk->AttachToMeasure(measure))
        return false;
    // Ownership is given up only now that the attach has succeeded; on the failure return above,
    // the unique_ptr still destroys the chunk.
    if (measure->PlaceAtPosition(chunk.release(), earlier))
        measure->RefreshOrderDependents();
    return true;
}
