/*
 * Turns filed symbols into page-result entries and, for some kinds, decides what may be filed or
 * painted. When an item is applied, its stored rectangle goes through ResultBox and is handed with
 * the caller's cursor to the insert call of its kind; guitar chord names are passed to
 * IgnoreSymbol instead. Trills and pedal lines also compare a new rectangle with the items already
 * held, and there right and bottom are exclusive, so two rectangles with only a common edge count
 * as separate.
 */
#include "recognition/symbols/LocMgrKinds.h"

#include <algorithm>
#include <utility>

#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/LocUsedArea.h"

namespace {

// Jump values filed by the jump-sign search and the page result's jump kinds.
constexpr int kSegnoValue = 'S';
constexpr int kCodaValue = 'C';
constexpr int kSegnoJump = 6;
constexpr int kCodaJump = 8;

} // namespace

void CLocMgrGuitarChord::ApplyItem(int, CRecogPageResult&, int cursor) {
    CRecogPageResult::IgnoreSymbol(cursor);
}

void CLocMgrClef::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const TLocMgrData& item = ItemAt(i);
    pageResult.InsertClef(cursor, ResultBox(item), item.value);
}

void CLocMgrClef::CollectAreas(CLocUsedArea& usedArea) {
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = ItemAt(i);
        TPixelRect rect{item.left, item.top, item.right, item.bottom};
        // The cast makes bit 0x80 the sign: value 0x81 becomes -127 and keeps its plain rectangle,
        // while 0x01 or 0x21 passes both tests and is grown.
        const int8_t lowByte = int8_t(item.value & 0xFF);
        if (lowByte >= 0 && (item.value & 0x0F) == 1) {
            // A clef 60 rows tall gains 10 rows at each end, one under 6 rows gains none. Only the
            // local copy grows; the item keeps the rectangle that ApplyItem uses later.
            const int grow = (item.bottom - item.top) / 6;
            rect.top -= grow;
            rect.bottom += grow;
        }
        usedArea.AddRect(rect);
    }
}

void CLocMgrJumps::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    // A value other than the two letters inserts nothing and raises no error.
    const TLocMgrData& item = ItemAt(i);
    if (item.value == kSegnoValue)
        pageResult.InsertJump(cursor, ResultBox(item), kSegnoJump);
    else if (item.value == kCodaValue)
        pageResult.InsertJump(cursor, ResultBox(item), kCodaJump);
}

void CLocMgrMultiMeasureRests::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const TLocMgrData& item = ItemAt(i);
    TPixelRect box = ResultBox(item);
    pageResult.InsertMultiRest(cursor, box, item.value);
}

void CLocMgrMeasureRepeat::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const TLocMgrData& item = ItemAt(i);
    // Only the low byte decides: 0x01 passes true, 0x100 passes false.
    pageResult.InsertMeasureRepeat(cursor, ResultBox(item), (item.value & 0xFF) != 0);
}

bool CLocMgrTrill::AddTrill(int stave, const TBox& box) {
    if (box.IsEmpty())
        return false;
    const TPixelRect rect{box.x, box.y, box.x + box.width, box.y + box.height};
    // Only trills of the same stave are compared, so an overlapping one filed for a neighbouring
    // stave does not block this one. The item found first keeps its rectangle; it is not widened
    // by the new box.
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = ItemAt(i);
        if (item.stave == stave && item.left < rect.right && rect.left < item.right &&
            item.top < rect.bottom && rect.top < item.bottom)
            return false;
    }
    AddShortItem(stave, rect);
    return true;
}

void CLocMgrTrill::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    pageResult.InsertTrill(cursor, ResultBox(ItemAt(i)));
}

void CLocMgrLongPedal::AddPedalLine(int stave, const TPixelRect& rect, std::vector<int32_t> notches) {
    // The item is built as TLongPedalItem because MergePedalLine and ApplyItem recognise pedal
    // lines by that type and pass over others.
    auto item = std::make_unique<TLongPedalItem>();
    item->stave = stave;
    item->left = rect.left;
    item->top = rect.top;
    item->right = rect.right;
    item->bottom = rect.bottom;
    item->notches = std::move(notches);
    AppendItem(std::move(item));
}

bool CLocMgrLongPedal::MergePedalLine(const TPixelRect& rect, const std::vector<int32_t>& notches) {
    // The stave is not compared, only the rectangles. The search ends at the first match: a piece
    // spanning columns 40 to 90 turns an item at 10 to 50 into 10 to 90, and a second item that
    // the piece also meets stays separate.
    for (int i = 0; i < GetCount(); ++i) {
        auto* item = dynamic_cast<TLongPedalItem*>(&ItemAt(i));
        if (item == nullptr || !(item->left < rect.right && rect.left < item->right &&
                                 item->top < rect.bottom && rect.top < item->bottom))
            continue;
        item->left = std::min(item->left, rect.left);
        item->top = std::min(item->top, rect.top);
        item->right = std::max(item->right, rect.right);
        item->bottom = std::max(item->bottom, rect.bottom);
        for (const int32_t x : notches)
            if (std::find(item->notches.begin(), item->notches.end(), x) == item->notches.end())
                item->notches.push_back(x);
        return true;
    }
    return false;
}

void CLocMgrLongPedal::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const auto* item = dynamic_cast<const TLongPedalItem*>(&ItemAt(i));
    if (item != nullptr)
        pageResult.InsertLongPedal(cursor, ResultBox(*item), item->notches);
}
