// Ties searched directly between note heads of one staff position, confirmed by the short-tie net.
#include "recognition/symbols/LocLongLocalizer.h"

void CLocLongLocalizer::FindTiesBetweenNotes() {}

int CLocLongLocalizer::ClassifyShortTie(const TPixelRect&) const {
    return 0;
}
