#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the Re-link parts dialog shows and edits, kept apart from its window so the rules can be checked
// without Qt: one row per regular staff of the current part, a linked flag per row (the staff shows one of
// the current printed system's staff lines), ten check boxes laid over the list rows from its top row, the
// scope, and the count check that a relink needs.
class CRelinkModel {
public:
    static constexpr int kBoxCount = 10;
    // The scope codes handed to the relink: this printed system only, or on into the following systems while
    // they show as many regular staves.
    static constexpr int32_t kScopeSystem = 128;
    static constexpr int32_t kScopeSystemPlus = 8;
    // "Please check %1 part(s)." (too few ticked) and "Please uncheck %1 part(s)." (too many).
    static constexpr uint32_t kMessageTooFew = 78;
    static constexpr uint32_t kMessageTooMany = 79;

    struct SRow {
        std::string name;
        std::string abbreviation;
    };

    // Fills the rows and sets the flags of the rows listed (the regular indices of the system's staff lines;
    // indices outside the rows are left out); the linked count and the system's staff count become the
    // number of rows listed. The top row goes back to 0, the selection to none, and nothing is pending.
    void Load(std::vector<SRow> rows, const std::vector<int>& linkedRows);

    int GetRowCount() const { return int(m_rows.size()); }
    int GetSystemStaffCount() const { return m_systemStaffCount; }
    int GetLinkedCount() const { return m_linkedCount; }
    bool IsLinked(int row) const;
    // "name<TAB>abbreviation" of a row; empty outside the rows.
    std::string GetListItemText(int row) const;

    // The list's top row (what the list reports after scrolling), kept inside the rows.
    void SetTopRow(int row);
    int GetTopRow() const { return m_topRow; }
    // Box k stands for row top + k and is shown while that row exists.
    int RowOfBox(int box) const { return m_topRow + box; }
    bool IsBoxShown(int box) const;
    bool IsBoxChecked(int box) const;
    // A click on box k sets the flag of its row to the box's new state, selects that row, moves the linked
    // count by one and marks changes pending. Nothing for a hidden box or a state the row already has.
    void ClickBox(int box, bool checked);
    int GetSelectedRow() const { return m_selectedRow; }

    // 0 "System" (code 128), 1 "System +" (code 8).
    void SetScopeIndex(int index) { m_scopeIndex = index == 1 ? 1 : 0; }
    int GetScopeIndex() const { return m_scopeIndex; }
    int32_t GetScopeCode() const { return m_scopeIndex == 1 ? kScopeSystemPlus : kScopeSystem; }

    bool HasPendingChanges() const { return m_pending; }
    void ClearPendingChanges() { m_pending = false; }

    // 0 when as many rows are ticked as the system shows staves; otherwise the message to show (78 when
    // fewer, 79 when more) and the difference in difference.
    uint32_t CheckCount(uint32_t& difference) const;
    // The message's text with the difference filled in; empty when the count is right.
    std::string GetCountMessage() const;
    // The ticked rows in part order: the staves the system's staff lines are linked to.
    std::vector<int32_t> GetLinkedRows() const;

private:
    std::vector<SRow> m_rows;
    std::vector<bool> m_linked;
    int m_linkedCount = 0;
    int m_systemStaffCount = 0;
    int m_topRow = 0;
    int m_selectedRow = -1;
    int m_scopeIndex = 0;
    bool m_pending = false;
};
