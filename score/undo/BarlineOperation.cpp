/*
 * Turns a barline into a path of ids and back, looking it up anew through the part's system
 * manager on each resolve.
 */
#include "score/undo/BarlineOperation.h"

#include "score/model/BarlineChunk.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

void CBarlineOperation::SetPathFromBarline(CBarlineChunk* barline) {
    CSystem* system =
        barline ? (barline->GetLeftSystem() ? barline->GetLeftSystem() : barline->GetRightSystem()) : nullptr;
    SetPathFromPart(system ? system->GetPart() : nullptr, OwnPath());
    // A null barline leaves id 0 here and passes a null part above.
    OwnPath().ids[PathChunk] = barline ? barline->GetId() : 0;
}

CBarlineChunk* CBarlineOperation::ResolveBarline() {
    if (!EnsureResolved())
        return nullptr;
    const CPart* part = GetTargetPart();
    const CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    return grid ? grid->FindBarlineById(GetPath().ids[PathChunk]) : nullptr;
}

void CBarlineOperation::RenumberPart() {
    const CPart* part = GetTargetPart();
    // Does not resolve the path itself, so ResolveBarline must have succeeded first; without a
    // target part nothing is renumbered.
    if (CSystemManager* grid = part ? part->GetSystemManager() : nullptr)
        grid->RenumberMeasures();
}
