/*
 * Keeps a sorted view of the library made of numbers: m_items maps list items to library indices,
 * while m_selected holds list items. Ok and Remove translate the selection through m_items and
 * copy the styles in library order. Remove then deletes them from the library and refills the
 * view, because the old indices and selection no longer fit; Cancel adds the removed copies again.
 */
#include "ui/instruments/TextStylesLibModel.h"

#include <algorithm>

#include "ui/instruments/TextStylesDlgModel.h"

namespace {

// Orders two names as a sorted list box does: without regard to case, ties by the exact bytes.
bool NameBefore(const tagETextStyle& a, const tagETextStyle& b) {
    if (!StyleNamesEqualNoCase(a, b)) {
        std::string la = a.GetName(), lb = b.GetName();
        // Only A to Z are folded. "bass" comes before "Title" because "title" is what is compared;
        // by plain bytes the capital T (84) would come before b (98).
        for (std::string* text : {&la, &lb})
            std::transform(text->begin(), text->end(), text->begin(),
                           [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (la != lb)
            return la < lb;
    }
    return a.GetName() < b.GetName();
}

} // namespace

CTextStylesLibModel::CTextStylesLibModel(CETextStyleMgr& library) : m_library(library) {
    Fill();
}

void CTextStylesLibModel::Fill() {
    m_items.clear();
    m_selected.clear();
    for (int i = 0; i < m_library.GetSize(); ++i)
        m_items.push_back(i);
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](int a, int b) { return NameBefore(m_library.GetAt(a), m_library.GetAt(b)); });
}

// An item out of range gives an empty string instead of reading past m_items.
std::string CTextStylesLibModel::GetItemText(int item) const {
    return item >= 0 && item < GetItemCount() ? m_library.GetAt(m_items[size_t(item)]).GetName()
                                              : std::string();
}

int CTextStylesLibModel::FindItem(const std::string& name) const {
    for (int item = 0; item < GetItemCount(); ++item) {
        if (GetItemText(item) == name)
            return item;
    }
    return -1;
}

void CTextStylesLibModel::SetSelected(int item, bool selected) {
    if (item < 0 || item >= GetItemCount())
        return;
    if (selected)
        m_selected.insert(item);
    else
        m_selected.erase(item);
}

void CTextStylesLibModel::Ok() {
    std::vector<int> indices;
    for (int item : m_selected)
        indices.push_back(m_items[size_t(item)]);
    // The set is ordered by list item, not by library index. With m_items {2, 0, 1} and items 0
    // and 1 selected, the indices come out as {2, 0} and are sorted to {0, 2}.
    std::sort(indices.begin(), indices.end());
    for (int index : indices)
        m_chosen.push_back(m_library.GetAt(index));
}

int CTextStylesLibModel::Remove() {
    std::vector<int> indices;
    for (int item : m_selected)
        indices.push_back(m_items[size_t(item)]);
    std::sort(indices.begin(), indices.end());
    // The copies are taken before anything is removed, while all the indices still hold.
    for (int index : indices)
        m_removed.push_back(m_library.GetAt(index));
    // From the back, so the indices still to remove stay valid.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        m_library.RemoveAt(*it);
    Fill();
    return int(indices.size());
}

void CTextStylesLibModel::Cancel() {
    for (const tagETextStyle& style : m_removed)
        m_library.Add(style);
    // Emptied so that a second Cancel does not add the same styles again.
    m_removed.clear();
}
