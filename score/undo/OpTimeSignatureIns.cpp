#include "score/undo/OpTimeSignatureIns.h"

#include "score/model/TimeSignatureChunk.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpTimeSignatureDel.h"

COpTimeSignatureIns::COpTimeSignatureIns(CSystem* system, int32_t id) {
    SetPathFromSystemAndId(system, id);
}

COpTimeSignatureIns::COpTimeSignatureIns(const Path& path) {
    OwnPath().ids = path.ids;
}

bool COpTimeSignatureIns::Execute() {
    if (!EnsureResolved())
        return false;
    return InsertTimeSignatureChunk(GetTargetSystem(), GetTimeSignatureId());
}

std::unique_ptr<COperation> COpTimeSignatureIns::CreateInverse() const {
    auto inverse = std::make_unique<COpTimeSignatureDel>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}

bool InsertTimeSignatureChunk(CSystem* system, int32_t id) {
    if (!system)
        return false;
    CTimeSignatureChunk* old = system->GetTimeSignature();
    // The systems own the time signature from here on.
    auto* timeSignature = new CTimeSignatureChunk(id);
    // The walk follows the systems' neighbour links; it never visits more systems than the part has.
    const CSystemManager* manager = system->GetSystemManager();
    int remaining = manager ? manager->GetSystemCount() : 1;
    for (CSystem* current = system; current && current->GetTimeSignature() == old && remaining > 0;
         current = current->GetNext(), --remaining) {
        if (old)
            old->RemoveSystem(current, false);
        timeSignature->AddSystem(current, true);
    }
    // Inserted at the first system of the old meter, the new one took all of its systems.
    if (old && old->GetSystems().empty())
        delete old;
    return true;
}
