// Tuplets: numbers over and under beam groups, square brackets whole or in halves, halves beside numbers
// read alone, curved brackets, and their hand-over to the page result.
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/Tuplet.h"

void CLocLongLocalizer::FindBeamTuplets() {}

bool CLocLongLocalizer::FindBeamTuplet(int, int, int, int, int, int, CTuplet&) {
    return false;
}

void CLocLongLocalizer::TryBracketTuplet(const TArcSegment&) {}

void CLocLongLocalizer::FindBracketTuplet(const TArcSegment&) {}

int CLocLongLocalizer::MeasureHook(int, int, int, bool& down) const {
    down = false;
    return 0;
}

TArcSegment CLocLongLocalizer::ExtendLine(const TArcSegment& segment, bool, CArcheInfo::SPoint*,
                                          CArcheInfo::SPoint*) const {
    return segment;
}

void CLocLongLocalizer::AddTupletHalf(std::unique_ptr<CTuplet>) {}

void CLocLongLocalizer::FindTupletsBesideNumbers() {}

void CLocLongLocalizer::CompleteTuplets() {}

void CLocLongLocalizer::RemoveArcsUnderTuplets() {}

bool CLocLongLocalizer::FindArcTuplet(const CArcheInfo&) {
    return false;
}

int CLocLongLocalizer::ReadNumber(TPixelRect&, const TPixelRect&, int, const CLocStaveParams&, bool) {
    return -1;
}

bool CLocLongLocalizer::IsTupletApplicable(size_t) const {
    return false;
}

void CLocLongLocalizer::ApplyTuplets(CRecogPageResult&, int, int) {}
