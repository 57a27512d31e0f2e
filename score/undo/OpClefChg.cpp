/*
 * Changes a clef's kind and has the staff relink its clefs on every run, so undoing refreshes the
 * links too.
 */
#include "score/undo/OpClefChg.h"

#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

COpClefChg::COpClefChg(CClefChunk* clef, int32_t kind)
    : CValueChangeOperation(clef ? clef->GetKind() : 0, kind) {
    SetPathFromMeasureChunk(clef);
}

COpClefChg::COpClefChg(const Path& path, int32_t oldKind, int32_t newKind)
    : CValueChangeOperation(oldKind, newKind) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpClefChg::Execute() {
    if (!EnsureResolved())
        return false;
    return SetClefKind(dynamic_cast<CClefChunk*>(GetTargetChunk(PathChunk)), GetNewValue());
}

bool SetClefKind(CClefChunk* clef, int32_t kind) {
    if (!clef)
        return false;
    clef->SetKind(kind);
    // Relinking follows the new kind, which it has to see. A clef without a staff still counts as
    // changed.
    if (CStaff* staff = clef->GetStaff())
        staff->RelinkClefs();
    return true;
}
