/*
 * Keeps the linked flag of each staff row and compares the number ticked with the number the
 * system had when loaded. Load sets that baseline; ClickBox changes flags and the running count
 * together, and CheckCount decides whether GetLinkedRows may be used for a relink.
 */
#include "ui/dialogs/structure/RelinkModel.h"

#include <algorithm>

#include "platform/StringTable.h"

// Each row should be listed once: a repeat raises both counts but sets a single flag. The scope
// index is kept.
void CRelinkModel::Load(std::vector<SRow> rows, const std::vector<int>& linkedRows) {
    m_rows = std::move(rows);
    m_linked.assign(m_rows.size(), false);
    m_systemStaffCount = 0;
    for (const int row : linkedRows) {
        if (row < 0 || row >= GetRowCount())
            continue;
        ++m_systemStaffCount;
        m_linked[size_t(row)] = true;
    }
    m_linkedCount = m_systemStaffCount;
    m_topRow = 0;
    m_selectedRow = -1;
    m_pending = false;
}

bool CRelinkModel::IsLinked(int row) const {
    return row >= 0 && row < GetRowCount() && m_linked[size_t(row)];
}

std::string CRelinkModel::GetListItemText(int row) const {
    if (row < 0 || row >= GetRowCount())
        return {};
    return m_rows[size_t(row)].name + "\t" + m_rows[size_t(row)].abbreviation;
}

void CRelinkModel::SetTopRow(int row) {
    // The inner max keeps the upper bound at 0 for an empty list, as clamp needs bounds in order.
    m_topRow = std::clamp(row, 0, std::max(0, GetRowCount() - 1));
}

bool CRelinkModel::IsBoxShown(int box) const {
    return box >= 0 && box < kBoxCount && RowOfBox(box) < GetRowCount();
}

bool CRelinkModel::IsBoxChecked(int box) const {
    return IsBoxShown(box) && IsLinked(RowOfBox(box));
}

void CRelinkModel::ClickBox(int box, bool checked) {
    if (!IsBoxShown(box))
        return;
    const int row = RowOfBox(box);
    m_selectedRow = row;
    // Returning here keeps the count equal to the number of set flags.
    if (m_linked[size_t(row)] == checked)
        return;
    m_linked[size_t(row)] = checked;
    m_linkedCount += checked ? 1 : -1;
    m_pending = true;
}

// With 4 staves and 6 ticks this returns 79 and a difference of 2.
uint32_t CRelinkModel::CheckCount(uint32_t& difference) const {
    difference = 0;
    if (m_linkedCount == m_systemStaffCount)
        return 0;
    if (m_linkedCount < m_systemStaffCount) {
        difference = uint32_t(m_systemStaffCount - m_linkedCount);
        return kMessageTooFew;
    }
    difference = uint32_t(m_linkedCount - m_systemStaffCount);
    return kMessageTooMany;
}

std::string CRelinkModel::GetCountMessage() const {
    uint32_t difference = 0;
    const uint32_t message = CheckCount(difference);
    return message != 0 ? LoadString(message, std::to_string(difference)) : std::string();
}

std::vector<int32_t> CRelinkModel::GetLinkedRows() const {
    std::vector<int32_t> rows;
    for (int row = 0; row < GetRowCount(); ++row)
        if (m_linked[size_t(row)])
            rows.push_back(row);
    return rows;
}
