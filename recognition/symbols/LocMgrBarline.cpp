#include "recognition/symbols/LocMgrBarline.h"

#include <memory>

#include "recognition/engine/ShortRect.h"

void CLocMgrBarline::AddBarline(int stave, const TShortRect& box, int skip, int kind) {
    auto item = std::make_unique<TBarlineItem>();
    item->stave = stave;
    item->left = box.left;
    item->top = box.top;
    item->right = box.right;
    item->bottom = box.bottom;
    item->value = kind;
    item->skip = skip;
    // The first item that does not come before the new one: a higher stave, or the same stave with a left
    // edge at or right of the new one's.
    int place = 0;
    while (place < GetCount() &&
           (ItemAt(place).stave < stave || (ItemAt(place).stave == stave && ItemAt(place).left < box.left)))
        ++place;
    InsertItem(place, std::move(item));
}

const CLocMgrBarline::TBarlineItem& CLocMgrBarline::GetBarline(int n) const {
    return static_cast<const TBarlineItem&>(GetItem(n));
}
