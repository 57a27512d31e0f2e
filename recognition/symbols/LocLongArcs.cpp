// The slur and tie searches from the row scan's segments: the four searches, their shape tests, the merging
// with known arcs and the clean-up after all staves.
#include "recognition/symbols/LocLongLocalizer.h"

void CLocLongLocalizer::FindArc(const TArcSegment&, bool) {}

void CLocLongLocalizer::CleanUpArcs() {}

int CLocLongLocalizer::FindStaveOfPoint(int stave, int, int, int) const {
    return stave;
}

bool CLocLongLocalizer::IsInsideTupletBox(const TPixelRect&) const {
    return false;
}

bool CLocLongLocalizer::IsThickSegment(const TArcSegment&) const {
    return false;
}

bool CLocLongLocalizer::IsThickArc(const CArcheInfo&) const {
    return false;
}

bool CLocLongLocalizer::RejectsOutsideShape(const CArcheInfo&) {
    return true;
}

bool CLocLongLocalizer::RejectsInStaveShape(const CArcheInfo&) {
    return true;
}

bool CLocLongLocalizer::MergeWithKnownArcs(CArcheInfo&, bool) {
    return false;
}
