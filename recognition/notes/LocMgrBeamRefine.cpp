// The eight refinement stages the beam manager runs on its groups after collecting them, with their
// companions.
#include "recognition/notes/LocMgrBeam.h"

#include "recognition/engine/Box.h"
#include "recognition/notes/LocStem.h"

void CLocMgrBeam::AttachCrossingStems() {}

void CLocMgrBeam::JoinBrokenStems() {}

void CLocMgrBeam::MergeJoinedGroups() {}

void CLocMgrBeam::TrimToStems() {}

void CLocMgrBeam::DropAndJoinGroups() {}

void CLocMgrBeam::UnifyBeamThickness() {}

void CLocMgrBeam::ReestimateBeamCounts() {}

void CLocMgrBeam::VerifyStems() {}

bool CLocMgrBeam::HasFreeHead(int, const CLocStem&, int) {
    return false;
}

TBox CLocMgrBeam::FindHeadRegion(int, int, bool) {
    return TBox{};
}

int CLocMgrBeam::CollectStemsInBox(const TBox&, int, std::vector<int>&) {
    return 0;
}

bool CLocMgrBeam::MergeStemFragments(int, int, TBox&, int) {
    return false;
}

bool CLocMgrBeam::GroupContains(const CLocBeamPage&, const CLocBeamPage&) {
    return false;
}

bool CLocMgrBeam::JoinOverlapping(CLocBeamPage&, CLocBeamPage&, bool&) {
    return false;
}

void CLocMgrBeam::ExtendToStems(CLocBeamPage&) {}
