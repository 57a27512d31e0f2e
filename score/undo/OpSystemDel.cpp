/*
 * Undoable removal of a bar column. The live constructor notes the column index and the ids of the
 * barlines that go, because they can't be read once the column is gone. Execute hands the system
 * to DeleteSystem, and CreateInverse builds a COpSystemIns from the noted values.
 */
#include "score/undo/OpSystemDel.h"

#include "score/model/BarlineChunk.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpSystemIns.h"

COpSystemDel::COpSystemDel(CSystem* system, bool dropLeftBarline) : m_dropLeftBarline(dropLeftBarline) {
    // Picks the barline on the side that is dropped; an id of 0 stands for none.
    const CBarlineChunk* barline =
        system ? (dropLeftBarline ? system->GetLeftBarline() : system->GetRightBarline()) : nullptr;
    m_barlineId = barline ? barline->GetId() : 0;
    m_index = system ? system->GetColumnIndex() : 0;
    // Without a neighbour the other barline has no column to stay with and goes too.
    if (system && !system->GetPrev() && !system->GetNext()) {
        const CBarlineChunk* other = dropLeftBarline ? system->GetRightBarline() : system->GetLeftBarline();
        m_otherBarlineId = other ? other->GetId() : 0;
    }
    SetPathFromSystem(system, OwnPath(), true);
}

COpSystemDel::COpSystemDel(const Path& path, bool dropLeftBarline, int32_t barlineId, int32_t index,
                           int32_t otherBarlineId)
    : m_dropLeftBarline(dropLeftBarline), m_barlineId(barlineId), m_index(index),
      m_otherBarlineId(otherBarlineId) {
    OwnPath().ids = path.ids;
}

bool COpSystemDel::Execute() {
    if (!EnsureResolved())
        return false;
    const bool deleted = DeleteSystem(GetTargetSystem(), m_dropLeftBarline);
    // After a successful deletion the resolved system pointer would dangle, so the targets are
    // cleared; the ids remain for the inverse.
    ResetTargets();
    return deleted;
}

std::unique_ptr<COperation> COpSystemDel::CreateInverse() const {
    // The true asks for the exact side: a column deleted at index 3 with its left barline comes
    // back at 3 with a new left barline of the old id.
    auto inverse = std::make_unique<COpSystemIns>(GetPath(), GetPath().ids[PathSystem], m_barlineId, m_index,
                                                  m_dropLeftBarline, true, m_otherBarlineId);
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteSystem(CSystem* system, bool dropLeftBarline) {
    CSystemManager* grid = system ? system->GetSystemManager() : nullptr;
    if (!grid)
        return false;
    // The returned pointer owns the system and destroys it when this function ends; null means
    // that nothing was removed.
    std::unique_ptr<CSystem> removed = grid->RemoveSystem(system, dropLeftBarline, nullptr);
    return removed != nullptr;
}
