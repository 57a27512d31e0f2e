// Endings (first- and second-time bars) over the staves, and the hand-over of flat bracket-like candidates
// to the long-pedal manager.
#include "recognition/symbols/Ending.h"
#include "recognition/symbols/LocLongLocalizer.h"

bool CLocLongLocalizer::FindEnding(const TArcSegment&) {
    return false;
}

void CLocLongLocalizer::ReadEndingNumbers(CEnding&) const {}

bool CLocLongLocalizer::HasSecondLine(const TPixelRect&) const {
    return false;
}

int CLocLongLocalizer::MeanLineThickness(int, int, int, const TLongStaveGeometry&) const {
    return 0;
}

bool CLocLongLocalizer::IsInsideEnding(const TPixelRect&) const {
    return false;
}

bool CLocLongLocalizer::TestPedalBracket(const TPixelRect&, int) {
    return false;
}
