// The arc end tracers (row walkers and line followers), the anchoring of the ends on note heads and the
// refinement of an arc's box.
#include "recognition/symbols/LocLongLocalizer.h"

bool CLocLongLocalizer::TraceArcEnds(const TArcSegment&, bool, bool, CArcheInfo&) {
    return false;
}

void CLocLongLocalizer::AnchorEndsOnHeads(const TArcSegment&, CArcheInfo&) {}

void CLocLongLocalizer::RefineBox(CArcheInfo&) const {}
