#include "recognition/notes/LocMgrGraceNotes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "recognition/classifiers/NotePrefixClassifier.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"

namespace {
// A new item is refused when it covers an item, or an item covers it, by this share (per mille) of the
// smaller of the two areas or more.
constexpr int64_t kMaxOverlapPermil = 500;

int64_t Area(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return std::max<int64_t>(right - left, 0) * std::max<int64_t>(bottom - top, 0);
}
} // namespace

CLocMgrGraceNotes::CLocMgrGraceNotes(CLocPageHub* hub)
    : CLocMgr(hub), m_classifierTable(CNotePrefixClassifier::CompiledTable()) {}

CLocMgrGraceNotes::TGraceItem* CLocMgrGraceNotes::AddItem(int stave, const TShortRect& rect) {
    const int64_t area = Area(rect.left, rect.top, rect.right, rect.bottom);
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = ItemAt(i);
        const int64_t smaller = std::min(area, Area(item.left, item.top, item.right, item.bottom));
        const int64_t overlap =
            Area(std::max<int64_t>(rect.left, item.left), std::max<int64_t>(rect.top, item.top),
                 std::min<int64_t>(rect.right, item.right), std::min<int64_t>(rect.bottom, item.bottom));
        if (smaller > 0 && overlap * 1000 / smaller >= kMaxOverlapPermil)
            return nullptr;
    }
    auto item = std::make_unique<TGraceItem>();
    item->stave = stave;
    item->left = rect.left;
    item->top = rect.top;
    item->right = rect.right;
    item->bottom = rect.bottom;
    TGraceItem* added = item.get();
    AppendItem(std::move(item));
    return added;
}

CLocMgrGraceNotes::TGraceItem& CLocMgrGraceNotes::GetGraceItem(int n) {
    if (n < 0 || n >= GetCount())
        throw std::out_of_range("grace-note item index out of range");
    // An item filed through the base's AddItem carries no head group.
    auto* item = dynamic_cast<TGraceItem*>(&ItemAt(n));
    if (item == nullptr)
        throw std::out_of_range("grace-note item without head groups");
    return *item;
}

void CLocMgrGraceNotes::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const TGraceItem& item = GetGraceItem(i);
    // The cursor stays where it was when the page result has no such stave: the item is then on no stave
    // of the result and files nothing, rather than going to the previous item's stave.
    if (!pageResult.SelectStaveByNumber(cursor, item.stave))
        return;
    const CLocNote& note = item.headGroups.at(0).GetNote(0);
    pageResult.InsertGraceNote(cursor, ResultBox(item), note.position, std::max(note.accidental, 0));
}
