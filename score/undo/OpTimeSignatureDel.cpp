/*
 * Removes a time signature found through its path, handing its systems one by one to the preceding
 * time signature.
 */
#include "score/undo/OpTimeSignatureDel.h"

#include <vector>

#include "score/model/TimeSignatureChunk.h"
#include "score/structure/System.h"
#include "score/undo/OpTimeSignatureIns.h"

COpTimeSignatureDel::COpTimeSignatureDel(CTimeSignatureChunk* timeSignature) {
    SetPathFromTimeSignature(timeSignature);
}

COpTimeSignatureDel::COpTimeSignatureDel(const Path& path) {
    OwnPath().ids = path.ids;
}

bool COpTimeSignatureDel::Execute() {
    if (!EnsureResolved())
        return false;
    return DeleteTimeSignatureChunk(GetTargetTimeSignature());
}

std::unique_ptr<COperation> COpTimeSignatureDel::CreateInverse() const {
    auto inverse = std::make_unique<COpTimeSignatureIns>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteTimeSignatureChunk(CTimeSignatureChunk* timeSignature) {
    if (!timeSignature)
        return false;
    // This is a copy of the list, because the time signature that holds the original may be gone
    // before the loop ends.
    const std::vector<CSystem*> systems = timeSignature->GetSystems();
    // With no systems there is no last release to destroy the time signature, so it is deleted
    // directly.
    if (systems.empty()) {
        delete timeSignature;
        return true;
    }
    const CSystem* before = systems.front()->GetPrev();
    CTimeSignatureChunk* previous = before ? before->GetTimeSignature() : nullptr;
    // The systems must not go back to the time signature being emptied; in that case they are left
    // without one.
    if (previous == timeSignature)
        previous = nullptr;
    // Releasing the last system destroys the time signature; the loop never touches it afterwards.
    for (CSystem* system : systems) {
        timeSignature->RemoveSystem(system, true);
        if (previous)
            previous->AddSystem(system, true);
    }
    return true;
}
