#include "recognition/symbols/DynamicSymbol.h"

bool CDynamicSymbol::TestP(const TPixelRect&, int) const {
    return false;
}

bool CDynamicSymbol::TestM(const TPixelRect&, int) const {
    return false;
}

bool CDynamicSymbol::TestF(const TPixelRect&, int) const {
    return false;
}

bool CDynamicSymbol::NarrowFp(const TPixelRect&, int, TPixelRect&) const {
    return false;
}

bool CDynamicSymbol::TestColumnRise(const TPixelRect&, int, int) const {
    return false;
}

bool CDynamicSymbol::TestS(const TPixelRect&, int) const {
    return false;
}

int CDynamicSymbol::FindPpSplit(const TPixelRect& box) const {
    return box.left;
}
