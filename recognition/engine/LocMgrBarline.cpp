#include "recognition/engine/LocMgrBarline.h"

#include <algorithm>

void CLocMgrBarline::AddBarline(int stave, const TShortRect& box, int skip, int kind) {
    // The first item that does not come before the new one: a higher stave, or the same stave with a left
    // edge at or right of the new one's.
    const auto place = std::find_if(m_items.begin(), m_items.end(), [&](const TBarlineItem& item) {
        return item.stave > stave || (item.stave == stave && item.box.left >= box.left);
    });
    m_items.insert(place, TBarlineItem{stave, box, skip, kind});
}
