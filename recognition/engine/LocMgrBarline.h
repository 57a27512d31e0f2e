#pragma once

#include <cstddef>
#include <vector>

#include "recognition/engine/ShortRect.h"

// One barline item of a page: a barline on one stave, in the coordinates its filer chose, with its kind (the
// page builder's barline type for a measure barline, 1 for a detected piece) and whether it is applied to the
// score (skip 0) or only marks the area it covers (skip non-zero).
struct TBarlineItem {
    int stave = 0;
    TShortRect box;
    int skip = 0;
    int kind = 0;
};

// The barline manager of a page: it collects the barlines the measure-table builder and the barline search
// file, sorted by stave and then by left edge, for the symbol pass to place. Turning the items into the
// score's measures belongs to that pass and is not done here.
class CLocMgrBarline {
public:
    // Files a barline on stave: the item goes after every item of a lower stave and every item of the same
    // stave with a smaller left edge, before an item of the same stave with an equal left edge.
    void AddBarline(int stave, const TShortRect& box, int skip, int kind);
    const std::vector<TBarlineItem>& Items() const { return m_items; }
    std::size_t Count() const { return m_items.size(); }
    // Forgets every item (the page's clean-up).
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<TBarlineItem> m_items;
};
