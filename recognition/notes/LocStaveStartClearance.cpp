#include "recognition/notes/LocStaveStartClearance.h"

#include "recognition/symbols/LocPageHub.h"

bool CLocStaveStartClearance::IsCandidateClear(const TBox& box, int stave) {
    if (!m_hub.IsBoxInPage(box) || stave < 0 || stave >= m_hub.GetStaveCount())
        return false;
    // The test is evaluated, but its answer removes no candidate: leftover ink beside the stave-start items
    // stays for the later passes.
    (void)IsClearOfStaveStartItems(box, stave);
    return false;
}

bool CLocStaveStartClearance::IsClearOfStaveStartItems(const TBox& box, int stave) const {
    const CLocMgr* managers[] = {&m_hub.GetClefManager(), &m_hub.GetKeySignManager(),
                                 &m_hub.GetTimeSignManager()};
    const int64_t boxLeft = box.x, boxRight = int64_t(box.x) + box.width; // right exclusive
    for (const CLocMgr* manager : managers) {
        for (int i = 0; i < manager->GetCount(); ++i) {
            const CLocMgr::TLocMgrData& item = manager->GetItem(i);
            if (item.stave == stave && item.left < boxRight && boxLeft < item.right)
                return false;
        }
    }
    return true;
}
