#pragma once

#include <set>
#include <string>
#include <vector>

#include "score/instruments/TextStyle.h"

// What the text-style library dialog holds and decides without a window: the library's styles listed by
// name in a sorted list, the items the user selected, the styles chosen on OK and those removed from the
// library, which Cancel puts back at the library's end.
//
// Each list item stands for one library style, so a selected item gives exactly its own style even where
// one name begins another ("Title" and "Title 2") or two names differ only in case.
class CTextStylesLibModel {
public:
    // Opening: the chosen and removed styles are emptied and the list shows the library's styles.
    explicit CTextStylesLibModel(CETextStyleMgr& library);

    // The list, sorted by name without regard to case (library order between equal names).
    int GetItemCount() const { return int(m_items.size()); }
    std::string GetItemText(int item) const;
    // The first item whose text is the name exactly; -1 when none.
    int FindItem(const std::string& name) const;
    void SetSelected(int item, bool selected);
    bool IsSelected(int item) const { return m_selected.count(item) != 0; }

    // OK: copies of the selected items' styles, in library order.
    void Ok();
    // Remove: the selected items' styles leave the library (kept as removed) and the list is filled again
    // with nothing selected. The number removed.
    int Remove();
    // Cancel: the removed styles go back to the library's end.
    void Cancel();

    const std::vector<tagETextStyle>& GetChosen() const { return m_chosen; }
    const std::vector<tagETextStyle>& GetRemoved() const { return m_removed; }

private:
    void Fill();

    CETextStyleMgr& m_library;
    std::vector<int> m_items; // list order -> library index
    std::set<int> m_selected; // list items
    std::vector<tagETextStyle> m_chosen;
    std::vector<tagETextStyle> m_removed;
};
