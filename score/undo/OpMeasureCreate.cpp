/*
 * Creates a measure where a staff and a system cross. The path names only those two; the new
 * measure's id is kept apart in m_measureId until the inverse needs it.
 */
#include "score/undo/OpMeasureCreate.h"

#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpMeasureDel.h"

COpMeasureCreate::COpMeasureCreate(CStaff* staff, CSystem* system, int32_t measureId)
    : m_measureId(measureId) {
    SetPathFromStaff(staff, OwnPath());
    SetPathFromSystem(system, OwnPath(), false);
}

COpMeasureCreate::COpMeasureCreate(const Path& path, int32_t measureId) : m_measureId(measureId) {
    OwnPath().ids = path.ids;
    // Cleared so that resolution does not look for a measure that does not exist yet.
    OwnPath().ids[PathMeasure] = 0;
    OwnPath().ids[PathChunk] = 0;
}

bool COpMeasureCreate::Execute() {
    if (!EnsureResolved())
        return false;
    return CreateMeasure(GetTargetStaff(), GetTargetSystem(), m_measureId);
}

std::unique_ptr<COperation> COpMeasureCreate::CreateInverse() const {
    Path path = GetPath();
    // The deletion has to find the measure, so its id goes back into the path.
    path.ids[PathMeasure] = m_measureId;
    auto inverse = std::make_unique<COpMeasureDel>(path);
    inverse->SetScore(GetScore());
    return inverse;
}

// For row 2 and column 5, both the system's entry 2 and the staff's entry 5 must be empty, so an
// existing measure is not replaced.
bool CreateMeasure(CStaff* staff, CSystem* system, int32_t id) {
    if (!staff || !system || system->GetMeasure(staff->GetRowIndex()) ||
        staff->GetMeasure(system->GetColumnIndex()))
        return false;
    return CMeasure::SetSystemAndStaff(std::make_unique<CMeasure>(id), system, staff) != nullptr;
}
