#pragma once

#include "recognition/symbols/LocMgr.h"

// Fingering digits over or under notes, the digit as value, filed from the page's digit list. A page keeps
// its fingerings only when they look like fingering: at least three of the digits 1 to 5 occur three times
// or more. Applying one creates nothing in the score.
class CLocMgrFingering : public CLocMgr {
public:
    using CLocMgr::CLocMgr;

    // The mean height of the stave's items (integer division), 0 when it has none.
    int GetMeanHeight(int stave) const;
    // Removes every item unless the digits look like fingering (above).
    void Finish() override;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};
