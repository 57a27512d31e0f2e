#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

// The list of a pop-up combo box: texts with item data, one selected item, rows of one height scrolled by
// whole items (the top index). The highlight follows the pointer; a left press on an item selects it and
// reports ItemPressed. Operations answer like a list box's (LB_ERR for no such item).
class CMCListBox : public QWidget {
    Q_OBJECT
public:
    explicit CMCListBox(QWidget* parent = nullptr);

    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    // Keeps items sorted (case-blind) as they are added.
    void SetSorted(bool sorted) { m_sorted = sorted; }

    int GetCount() const { return int(m_items.size()); }
    int GetCurSel() const { return m_selection; }
    // Selects the item (-1: none); LB_ERR for an index out of range (the selection is then cleared).
    int SetCurSel(int index);
    // Adds the text (at its sorted place when sorting); answers its index.
    int AddString(const QString& text);
    void ResetContent();
    int SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    QString GetText(int index) const;
    // The first item after start (wrapping; -1 searches all) whose text equals (FindStringExact) or begins
    // with (FindString) the text, ignoring case; LB_ERR when none.
    int FindStringExact(int start, const QString& text) const;
    int FindString(int start, const QString& text) const;
    // Selects what FindString finds; answers its index or LB_ERR.
    int SelectString(int start, const QString& text);

    int GetTopIndex() const { return m_top; }
    // Scrolls so that the item is at the top, as far as whole pages allow.
    int SetTopIndex(int index);
    int GetItemHeight() const { return m_itemHeight; }
    // One height for every row (the index is not used); LB_ERR for a height below 1.
    int SetItemHeight(int index, int height);
    // The item's rectangle in the list's coordinates (it may lie outside the list); null for no such item.
    QRect GetItemRect(int index) const;
    // The item under the point, or -1.
    int ItemFromPoint(const QPoint& point) const;
    // Rows that fit into the list's height.
    int GetVisibleRows() const;

signals:
    // A left press on an item (after it was selected).
    void ItemPressed(int index);
    void RightButtonPressed();
    // The wheel turned by whole notches (positive: away from the user); the owner scrolls.
    void Wheeled(int steps);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct SItem {
        QString text;
        intptr_t data = 0;
    };
    std::vector<SItem> m_items;
    int m_id = -1;
    int m_selection = -1;
    int m_top = 0;
    int m_itemHeight = 0;
    bool m_sorted = false;
};
