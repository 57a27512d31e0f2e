/*
 * Removes a clef and remembers where it stood, so that the inverse insertion can rebuild it there
 * under the same id.
 */
#include "score/undo/OpClefDel.h"

#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpClefIns.h"

COpClefDel::COpClefDel(CClefChunk* clef)
    : m_position(clef ? clef->GetPosition() : 0),
      m_earlier(clef && clef->GetMeasure() ? clef->GetMeasure()->CountEarlierAtPosition(clef) : -1) {
    SetPathFromMeasureChunk(clef);
}

// The count of earlier chunks stays -1 here, so the inverse places the clef behind all others at
// its position.
COpClefDel::COpClefDel(const Path& path, int32_t position) : m_position(position) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpClefDel::Execute() {
    if (!EnsureResolved())
        return false;
    return DeleteClefChunk(dynamic_cast<CClefChunk*>(GetTargetChunk(PathChunk)));
}

std::unique_ptr<COperation> COpClefDel::CreateInverse() const {
    auto inverse = std::make_unique<COpClefIns>(GetPath(), m_position, m_earlier);
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteClefChunk(CClefChunk* clef) {
    if (!clef)
        return false;
    // Fetched first, because the clef is gone by the time the staff relinks.
    CStaff* staff = clef->GetStaff();
    if (CMeasure* measure = clef->GetMeasure())
        clef->DetachFromMeasure(measure, true, nullptr);
    else
        delete clef;
    if (staff)
        staff->RelinkClefs();
    return true;
}
