/*
 * Builds a clef under a given id, attaches it to the measure and sets its place among the chunks
 * at the same position.
 */
#include "score/undo/OpClefIns.h"

#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpClefDel.h"

COpClefIns::COpClefIns(CMeasure* measure, int32_t position, int32_t id) : m_position(position) {
    SetPathFromMeasure(measure, OwnPath());
    // The id is for the clef to be created; Execute resolves only the measure.
    OwnPath().ids[PathChunk] = id;
}

COpClefIns::COpClefIns(const Path& path, int32_t position, int earlier)
    : m_position(position), m_earlier(earlier) {
    OwnPath().ids = path.ids;
}

bool COpClefIns::Execute() {
    if (!EnsureResolved())
        return false;
    return CreateClefChunk(GetTargetMeasure(), m_position, GetClefId(), m_earlier);
}

std::unique_ptr<COperation> COpClefIns::CreateInverse() const {
    auto inverse = std::make_unique<COpClefDel>(GetPath(), m_position);
    inverse->SetScore(GetScore());
    return inverse;
}

bool CreateClefChunk(CMeasure* measure, int32_t position, int32_t id, int earlier) {
    if (!measure)
        return false;
    auto clef = std::make_unique<CClefChunk>(id);
    clef->SetMeasurePosition(position);
    // If attaching fails, the unique_ptr frees the clef and the measure's staff is not relinked.
    if (!clef->AttachToMeasure(measure))
        return false;
    // The measure's list owns the clef now.
    if (measure->PlaceAtPosition(clef.release(), earlier))
        measure->RefreshOrderDependents();
    // Relinking waits until the clef has its final place, since the links depend on clef order.
    if (CStaff* staff = measure->GetStaff())
        staff->RelinkClefs();
    return true;
}
