#include "recognition/engine/LocSegment.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocStem.h"

bool CLocStem::FindMarks(CLocStaveParams& /*params*/) {
    return false;
}

bool CLocStem::ClearMarksOnRows(const TShortRect& /*box*/, const CLocStaveParams& /*params*/) {
    return false;
}

bool CLocStem::FermataContains(const TLocSegment& /*segment*/) const {
    return false;
}

int CLocStem::FindAccidentals(CLocStaveParams& /*params*/, int /*value*/) {
    return 0;
}

void CLocStem::FindDots(CLocStaveParams& /*params*/) {}

void CLocStem::FindLooseDots(CLocStaveParams& /*params*/) {}

bool CLocStem::TrimDots(const TShortRect& /*box*/) {
    return false;
}
