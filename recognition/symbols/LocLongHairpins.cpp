// Crescendo and decrescendo hairpins grown from the row scan's segments.
#include "recognition/symbols/LocLongLocalizer.h"

bool CLocLongLocalizer::FindCrescendo(TArcSegment&) {
    return false;
}

bool CLocLongLocalizer::FindDecrescendo(TArcSegment&) {
    return false;
}

bool CLocLongLocalizer::CheckCrescendoShape(const CArcheInfo&) const {
    return false;
}

bool CLocLongLocalizer::CheckDecrescendoShape(const CArcheInfo&) const {
    return false;
}

bool CLocLongLocalizer::AssignHairpinStave(CArcheInfo&) const {
    return true;
}

bool CLocLongLocalizer::IsDuplicateHairpin(size_t) const {
    return false;
}
