#include "recognition/symbols/PedalMarks.h"

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"

void CPedalSymbol::ApplyAll(CRecogPageResult&, int) {}

int CPedalSymbol::Spacing(int) const {
    return 0;
}

CPedalPed::CPedalPed(CLocPageHub* hub) : CPedalSymbol(hub, 0, {}, 20) {}

int CPedalPed::ClassifyPed(const TPixelRect&, int, const TMarkFeatures&) {
    return -1;
}

CPedalStar::CPedalStar(CLocPageHub* hub) : CPedalSymbol(hub, 0, {}, 20) {}

int CPedalStar::Classify(const TPixelRect&, int, const TMarkFeatures&) {
    return -1;
}
