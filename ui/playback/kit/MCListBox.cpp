/*
 * Holds the items in a vector and draws them as rows of one height, starting at m_top. The
 * selection doubles as the hover highlight: moving the mouse over another item changes it without
 * a signal, and a left press sets it and emits ItemPressed. The wheel does not scroll here; it is
 * reported through Wheeled, and the owner can scroll with SetTopIndex.
 */
#include "ui/playback/kit/MCListBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "ui/playback/kit/ControlKit.h"

CMCListBox::CMCListBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_itemHeight = std::max(1, fontMetrics().height() + 1);
}

int CMCListBox::SetCurSel(int index) {
    if (index < -1 || index >= GetCount()) {
        m_selection = -1;
        update();
        return LB_ERR;
    }
    m_selection = index;
    update();
    // -1 is accepted as a request for no selection but still answers LB_ERR.
    return index < 0 ? LB_ERR : index;
}

int CMCListBox::AddString(const QString& text) {
    int index = GetCount();
    if (m_sorted) {
        // The search relies on the items already being in order, so SetSorted belongs before the
        // first item. A text goes after its equals: adding "B" to "a", "b", "c" gives index 2.
        const auto place =
            std::upper_bound(m_items.begin(), m_items.end(), text, [](const QString& t, const SItem& item) {
                return t.compare(item.text, Qt::CaseInsensitive) < 0;
            });
        index = int(place - m_items.begin());
    }
    m_items.insert(m_items.begin() + index, SItem{text, 0});
    // Keeps the same item selected: with item 2 selected, an insertion at 1 moves the selection to
    // 3.
    if (m_selection >= index)
        ++m_selection;
    update();
    return index;
}

void CMCListBox::ResetContent() {
    m_items.clear();
    m_selection = -1;
    m_top = 0;
    update();
}

int CMCListBox::SetItemData(int index, intptr_t data) {
    if (index < 0 || index >= GetCount())
        return LB_ERR;
    m_items[size_t(index)].data = data;
    return 0;
}

intptr_t CMCListBox::GetItemData(int index) const {
    if (index < 0 || index >= GetCount())
        return LB_ERR;
    return m_items[size_t(index)].data;
}

QString CMCListBox::GetText(int index) const {
    if (index < 0 || index >= GetCount())
        return QString();
    return m_items[size_t(index)].text;
}

int CMCListBox::FindStringExact(int start, const QString& text) const {
    const int count = GetCount();
    for (int step = 1; step <= count; ++step) {
        // Begins after start and tests start itself last: 3 items and start 1 give 2, 0, 1. An
        // empty list never enters the loop, so there is no modulo by 0.
        const int index = ((start < 0 ? -1 : start) + step) % count;
        if (m_items[size_t(index)].text.compare(text, Qt::CaseInsensitive) == 0)
            return index;
    }
    return LB_ERR;
}

int CMCListBox::FindString(int start, const QString& text) const {
    const int count = GetCount();
    for (int step = 1; step <= count; ++step) {
        const int index = ((start < 0 ? -1 : start) + step) % count;
        if (m_items[size_t(index)].text.startsWith(text, Qt::CaseInsensitive))
            return index;
    }
    return LB_ERR;
}

int CMCListBox::SelectString(int start, const QString& text) {
    const int index = FindString(start, text);
    if (index != LB_ERR)
        SetCurSel(index);
    return index;
}

int CMCListBox::GetVisibleRows() const {
    // A row cut off at the bottom is not counted, though paintEvent draws it and ItemFromPoint
    // finds it: height 100 with rows of 16 gives 6.
    return std::max(1, height() / std::max(1, m_itemHeight));
}

int CMCListBox::SetTopIndex(int index) {
    if (index < 0 || (index >= GetCount() && GetCount() > 0))
        return LB_ERR;
    // The last page stays full: with 10 items and 4 visible rows the top stops at 6, so asking for
    // 8 gives 6 and still answers 0.
    m_top = std::clamp(index, 0, std::max(0, GetCount() - GetVisibleRows()));
    update();
    return 0;
}

int CMCListBox::SetItemHeight(int, int height) {
    if (height < 1)
        return LB_ERR;
    m_itemHeight = height;
    update();
    return 0;
}

QRect CMCListBox::GetItemRect(int index) const {
    if (index < 0 || index >= GetCount())
        return QRect();
    return QRect(0, (index - m_top) * m_itemHeight, width(), m_itemHeight);
}

int CMCListBox::ItemFromPoint(const QPoint& point) const {
    // The bounds are tested first because the division rounds toward zero: with rows of 16, y = -5
    // would otherwise hit the top row.
    if (point.x() < 0 || point.x() >= width() || point.y() < 0 || point.y() >= height())
        return -1;
    const int index = m_top + point.y() / std::max(1, m_itemHeight);
    return index < GetCount() ? index : -1;
}

void CMCListBox::changeEvent(QEvent* event) {
    // A new font brings rows of its height.
    if (event->type() == QEvent::FontChange)
        m_itemHeight = std::max(1, fontMetrics().height() + 1);
    QWidget::changeEvent(event);
}

void CMCListBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    for (int index = m_top; index < GetCount(); ++index) {
        const QRect item = GetItemRect(index);
        if (item.top() >= height())
            break;
        const bool selected = index == m_selection;
        if (selected)
            painter.fillRect(item, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(item.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         m_items[size_t(index)].text);
    }
    // A thin frame sets the list off from what lies under it.
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CMCListBox::mouseMoveEvent(QMouseEvent* event) {
    // The highlight follows the pointer.
    const int index = ItemFromPoint(event->position().toPoint());
    // Off the items the last highlight stays. This is the list's own SetCurSel, so the combo box's
    // field text does not follow the pointer.
    if (index >= 0 && index != m_selection)
        SetCurSel(index);
    QWidget::mouseMoveEvent(event);
}

void CMCListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit RightButtonPressed();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int index = ItemFromPoint(event->position().toPoint());
    if (index < 0)
        return;
    SetCurSel(index);
    emit ItemPressed(index);
}

void CMCListBox::wheelEvent(QWheelEvent* event) {
    // A notch is 120 units: 240 gives 2 and -120 gives -1, while 60 gives 0 and emits nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit Wheeled(steps);
    // Accepted in either case, which keeps the event from going on to the parent widget.
    event->accept();
}
