#include "recognition/notes/LocMgrBeam.h"

#include <algorithm>

#include "recognition/engine/LocExc.h"

void CLocMgrBeam::RemoveStem(int stave, int stem) {
    for (size_t g = m_groups.size(); g-- > 0;) {
        CLocBeamPage& group = m_groups[g];
        for (int i = group.stemCount - 1; i >= 0; --i) {
            TLocBeamStemRef& ref = group.stems[size_t(i)];
            if (ref.stave != stave)
                continue;
            if (ref.stem == stem)
                group.RemoveStemAt(i);
            else if (ref.stem > stem)
                --ref.stem;
        }
        if (group.stemCount == 0)
            m_groups.erase(m_groups.begin() + std::ptrdiff_t(g));
    }
}

void CLocMgrBeam::ShiftStems(int stave, int stem, bool onlyBottomEnd) {
    for (CLocBeamPage& group : m_groups) {
        for (int i = 0; i < group.stemCount && i < CLocBeamPage::kMaxStems; ++i) {
            TLocBeamStemRef& ref = group.stems[size_t(i)];
            if (ref.stave != stave)
                continue;
            if (ref.stem > stem || (ref.stem == stem && (!onlyBottomEnd || ref.end == 1)))
                ++ref.stem;
        }
    }
}

void CLocMgrBeam::RecheckMinorityStems() {}

void CLocMgrBeam::Finish() {}

void CLocMgrBeam::ApplyAll(CRecogPageResult&, int) {}

void CLocMgrBeam::RemoveAll() {
    std::vector<CLocBeamPage>().swap(m_groups);
    CLocMgr::RemoveAll();
}

void CLocMgrBeam::MarkBeamAreas(CLocUsedArea&) {}

void CLocMgrBeam::AddGroup(const CLocBeamPage& group) {
    const auto at = std::upper_bound(m_groups.begin(), m_groups.end(), group.line.x0,
                                     [](int x0, const CLocBeamPage& other) { return x0 < other.line.x0; });
    m_groups.insert(at, group);
}

const CLocBeamPage& CLocMgrBeam::GetGroup(int i) const {
    if (i < 0 || i >= GetGroupCount())
        throw CLocExc_BadNum(i);
    return m_groups[size_t(i)];
}
