#include "recognition/notes/LocMgrBeam.h"

#include <algorithm>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/symbols/LocPageHub.h"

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

// ---- Group building, painting and filing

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
    return m_groups.at(size_t(i));
}

CLocBeamPage& CLocMgrBeam::GetGroup(int i) {
    return m_groups.at(size_t(i));
}

int CLocMgrBeam::GetGroupStart(int, int&, int&) const {
    return -1;
}

int CLocMgrBeam::GetGroupEnd(int, int&, int&) const {
    return -1;
}

CLocStaveParams& CLocMgrBeam::GetGroupParams(int) {
    return GetHub()->GetOrCreateStave(0).GetParams();
}

// ---- Collection

void CLocMgrBeam::AddStemBeams(CLocStem&, CLocStaveParams&, int, int) {}

void CLocMgrBeam::NewGroup(const TLocBeamTrace&, int, int, int) {}

void CLocMgrBeam::ResortGroup(int) {}

void CLocMgrBeam::RemoveGroup(int j) {
    m_groups.erase(m_groups.begin() + std::ptrdiff_t(j));
}
