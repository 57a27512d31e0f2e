#pragma once

#include "recognition/engine/ShortRect.h"

// The barline manager of a page: it takes the barlines the barline search found, one item per barline and
// stave, for the symbol pass to place. Today it keeps nothing: the symbol pass that reads its items is not
// built yet.
class CLocMgrBarline {
public:
    // Adds the barline in box on stave as an item with the two flags; nothing is stored yet.
    void AddBarline(int stave, const TShortRect& box, int flag1, int flag2);
};
