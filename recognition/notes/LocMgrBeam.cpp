#include "recognition/notes/LocMgrBeam.h"

void CLocMgrBeam::RemoveStem(int, int) {}

void CLocMgrBeam::Finish() {}

void CLocMgrBeam::ApplyAll(CRecogPageResult&, int) {}

void CLocMgrBeam::MarkBeamAreas(CLocUsedArea&) {}
