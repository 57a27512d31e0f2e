/*
 * Adds and removes boxes in a fixed array, keeping their order; a full list or a bad position is
 * refused before anything moves.
 */
#include "recognition/symbols/BoxList.h"

#include <algorithm>

bool TBoxList::Append(const TBox& box) {
    if (count < 0 || count >= kCapacity)
        return false;
    boxes[size_t(count++)] = box;
    return true;
}

int TBoxList::Erase(int position) {
    if (position < 0 || position >= count || count > kCapacity)
        return position;
    std::copy(boxes.begin() + position + 1, boxes.begin() + count, boxes.begin() + position);
    --count;
    return position;
}
