/*
 * Removes a measure found again through its stored ids, and hands the same ids to the create
 * operation that undoes it.
 */
#include "score/undo/OpMeasureDel.h"

#include "score/structure/Measure.h"
#include "score/undo/OpMeasureCreate.h"

COpMeasureDel::COpMeasureDel(CMeasure* measure) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureDel::COpMeasureDel(const Path& path) {
    OwnPath().ids = path.ids;
}

bool COpMeasureDel::Execute() {
    if (!EnsureResolved())
        return false;
    const bool deleted = DeleteMeasure(GetTargetMeasure());
    // The measure is gone: the pointers of this run must not be used again.
    ResetTargets();
    return deleted;
}

std::unique_ptr<COperation> COpMeasureDel::CreateInverse() const {
    // The measure entry of the path supplies the id, so stored paths that name this measure by id
    // fit the re-created one too.
    auto inverse = std::make_unique<COpMeasureCreate>(GetPath(), GetPath().ids[PathMeasure]);
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteMeasure(CMeasure* measure) {
    if (!measure)
        return false;
    measure->DetachFromGrid(nullptr);
    return true;
}
