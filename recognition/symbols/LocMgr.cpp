/*
 * Keeps a page's recognised symbols as an owned list of heap items and replays them onto the page
 * result later. Filing copies the caller's rectangle into a new item; ApplyAll sorts the list,
 * selects the stave and hands the index to the virtual ApplyItem. Ordering, counting and applying
 * go through virtual calls, so a derived manager can change them without touching the walk.
 * Indexes shift on insertion, removal and sorting, while the items themselves stay at their
 * address.
 */
#include "recognition/symbols/LocMgr.h"

#include <algorithm>
#include <utility>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/LocUsedArea.h"

CLocMgr::CLocMgr(CLocPageHub* hub) : m_hub(hub) {}

CLocMgr::~CLocMgr() = default;

void CLocMgr::AddItem(int stave, const TPixelRect& rect, int value) {
    auto item = std::make_unique<TLocMgrData>();
    item->stave = stave;
    item->left = rect.left;
    item->top = rect.top;
    item->right = rect.right;
    item->bottom = rect.bottom;
    item->value = value;
    AppendItem(std::move(item));
}

void CLocMgr::AddShortItem(int stave, const TPixelRect& rect) {
    AddItem(stave, rect, 0);
}

// Right and bottom are exclusive, so edges that merely touch do not count: an item ending at 50
// and a rect starting at 50 share no column.
bool CLocMgr::IntersectsAnyItem(const TPixelRect& rect) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& item) {
        return item->left < rect.right && rect.left < item->right && item->top < rect.bottom &&
               rect.top < item->bottom;
    });
}

TPixelRect CLocMgr::ResultBox(const TLocMgrData& item) {
    return TPixelRect{item.left, item.top, item.right - 1, item.bottom - 1};
}

void CLocMgr::AppendItem(std::unique_ptr<TLocMgrData> item) {
    m_items.push_back(std::move(item));
}

void CLocMgr::InsertItem(int position, std::unique_ptr<TLocMgrData> item) {
    // A negative position inserts in front and one past the end appends.
    position = std::clamp(position, 0, GetCount());
    m_items.insert(m_items.begin() + position, std::move(item));
}

CLocMgr::TLocMgrData& CLocMgr::GetItem(int n) {
    if (n < 0 || n >= GetCount())
        throw CLocExc_BadNum(n);
    return *m_items[size_t(n)];
}

const CLocMgr::TLocMgrData& CLocMgr::GetItem(int n) const {
    if (n < 0 || n >= GetCount())
        throw CLocExc_BadNum(n);
    return *m_items[size_t(n)];
}

void CLocMgr::RemoveAt(int n) {
    if (n < 0 || n >= GetCount())
        throw CLocExc_BadNum(n);
    m_items.erase(m_items.begin() + n);
}

int CLocMgr::Compare(int i, int j) const {
    const TLocMgrData& a = ItemAt(i);
    const TLocMgrData& b = ItemAt(j);
    if (a.stave < b.stave)
        return -1;
    // On one stave, left edges 300 and 120 give -1 for the item at 300, so it is applied first.
    if (a.stave == b.stave)
        return a.left > b.left ? -1 : 0;
    return a.left == b.left ? 0 : 1;
}

void CLocMgr::Swap(int i, int j) {
    std::swap(m_items[size_t(i)], m_items[size_t(j)]);
}

int CLocMgr::GetCount() const {
    return int(m_items.size());
}

void CLocMgr::ApplyItem(int, CRecogPageResult&, int) {}

void CLocMgr::RemoveAll() {
    m_items.clear();
}

void CLocMgr::Finish() {
    SortItems();
}

void CLocMgr::SortItems() {
    const int count = GetCount();
    for (int p = 0; p + 1 < count; ++p) {
        int best = p;
        for (int j = p + 1; j < count; ++j)
            if (Compare(j, best) < 0)
                best = j;
        if (best != p)
            Swap(best, p);
    }
}

void CLocMgr::ApplyAll(CRecogPageResult& pageResult, int cursor) {
    SortItems();
    const int count = GetCount();
    // The count is read again because an ApplyItem override may shorten the list; items it appends
    // are not visited.
    for (int i = 0; i < count && i < GetCount(); ++i) {
        if (i == 0 || ItemAt(i).stave != ItemAt(i - 1).stave)
            pageResult.SelectStaveByNumber(cursor, ItemAt(i).stave);
        ApplyItem(i, pageResult, cursor);
    }
}

void CLocMgr::CollectAreas(CLocUsedArea& usedArea) {
    for (const auto& item : m_items)
        usedArea.AddRect(TPixelRect{item->left, item->top, item->right, item->bottom});
}

int64_t CLocMgr::GetMaxOverlap(const TBox& box) const {
    int64_t best = 0;
    for (const auto& item : m_items) {
        // Sums are taken in 64 bits so that x plus width cannot overflow. Columns 10 to 30 against
        // an item from 25 to 40 give 30 - 25 = 5.
        const int64_t width =
            std::min<int64_t>(int64_t(box.x) + box.width, item->right) - std::max<int64_t>(box.x, item->left);
        const int64_t height = std::min<int64_t>(int64_t(box.y) + box.height, item->bottom) -
                               std::max<int64_t>(box.y, item->top);
        if (width > 0 && height > 0)
            best = std::max(best, width * height);
    }
    return best;
}
