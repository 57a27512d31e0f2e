#include "recognition/symbols/LocLongLocalizer.h"

void CLocLongLocalizer::Localize() {}

void CLocLongLocalizer::ApplyToPage(CRecogPageResult&, int) {}

int CLocLongLocalizer::FindTupletAtBox(const TPixelRect&) const {
    return 0;
}

void CLocLongLocalizer::RemoveBeamTupletAtBox(const TPixelRect&) {}

void CLocLongLocalizer::Reset() {}
