#pragma once

#include <cstdint>

#include "recognition/symbols/LocMgr.h"

struct TShortRect;

// The barline manager of a page. The measure-table builder files each measure barline whose kind it
// recognised (skip 0, the page builder's barline type as kind, x relative to the stave's left end), and the
// barline search every barline piece it found (skip 1, kind 1): the first become the score's barlines, the
// second only mark their areas and answer overlap questions.
class CLocMgrBarline : public CLocMgr {
public:
    struct TBarlineItem : TLocMgrData {
        int32_t skip = 0;                         // non-zero: the item marks its area but is not applied
        int32_t GetKind() const { return value; } // the kind is the base item's value
    };

    explicit CLocMgrBarline(CLocPageHub* hub = nullptr) : CLocMgr(hub) {}

    // Files a barline on stave: the item goes after every item of a lower stave and every item of the same
    // stave with a smaller left edge, before an item of the same stave with an equal left edge.
    void AddBarline(int stave, const TShortRect& box, int skip, int kind);
    // Item n; throws CLocExc_BadNum(n) outside the items.
    const TBarlineItem& GetBarline(int n) const;
};
