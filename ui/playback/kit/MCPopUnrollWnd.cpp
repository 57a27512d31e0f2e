/*
 * Shows a combo box's list as a Qt pop-up window, keeps the list and its slider in step and
 * reports the outcome to the owner as CBN_ codes. Create must succeed first, as it makes both
 * children. Showing the window then runs Layout, which takes its numbers from
 * ComputePopUnrollLayout, and remembers the selection. Wheel and slider both scroll through
 * OnSliderScrolled. A choice, a cancel and Qt's own closing all pass through hideEvent, where
 * m_savedSelection decides what the list selects and m_closing whether a cancel is still to be
 * reported.
 */
#include "ui/playback/kit/MCPopUnrollWnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/MCComboBox.h"
#include "ui/playback/kit/MCListBox.h"
#include "ui/playback/kit/MCScrollBar.h"

namespace {

// Set while a pop-up hides after a choice.
bool g_hiding = false;

} // namespace

// Works on plain numbers and touches no widget. With a combo box at y 200 and 20 high, 20 items of
// 14 pixels, 9 visible and item 10 selected: height is 9 * 14 + 2 = 128, popTop (420 - 128) / 2 =
// 146 and topIndex 10 - 4 = 6. Item 10 is then centred at 209 against the combo box's 210, so
// popTop becomes 147.
SPopUnrollLayout ComputePopUnrollLayout(const QRect& combo, int dropWidth, const QRect& workArea, int count,
                                        int selection, int itemHeight, int visibleItems, int sliderWidth) {
    SPopUnrollLayout layout;
    const int left = combo.x();
    const int top = combo.y();
    // Edges here are exclusive; QRect::bottom() would give one pixel less.
    const int bottom = combo.y() + combo.height();
    // At least 1, because the height is divided by it below.
    const int height1 = std::max(1, itemHeight);
    // 1. The width; 2. how many rows show and whether the slider is needed.
    int right = left + dropWidth;
    int rows = std::max(0, count);
    layout.scroll = rows > visibleItems;
    if (layout.scroll)
        rows = visibleItems;
    // 4. Centred on the combo box, two pixels taller than the rows.
    const int height = height1 * rows + 2;
    int popTop = (top + bottom - height) / 2;
    // 5. The selected item half a page from the top, as far as the list scrolls.
    layout.topIndex = std::clamp(selection - visibleItems / 2, 0, std::max(0, count - visibleItems));
    // 6. The selected item over the combo box.
    if (selection >= 0 && selection < count) {
        const int itemTop = (selection - layout.topIndex) * height1;
        const int itemCentre = (itemTop + itemTop + height1) / 2 + popTop;
        popTop += (top + bottom) / 2 - itemCentre;
    }
    // 7. Inside the work area.
    const int workTop = workArea.y();
    const int workBottom = workArea.y() + workArea.height();
    if (popTop < workTop)
        popTop = workTop;
    else if (popTop + height > workBottom)
        popTop = workBottom - height;
    // 8. The slider column on the right when the list scrolls.
    const int slider = layout.scroll ? sliderWidth : 0;
    // The slider is added to the drop width, so the list itself keeps the full drop width.
    right += slider;
    // 9. The list holds whole rows; the pop-up ends where the list does.
    const int width = right - left;
    // Rounding down drops the two extra pixels for items taller than 2: 128 / 14 * 14 = 126. With
    // no items such a pop-up is still 2 pixels high.
    const int listHeight = height >= height1 ? height / height1 * height1 : height;
    layout.popup = QRect(left, popTop, width, listHeight);
    layout.list = QRect(0, 0, width - slider, listHeight);
    // 10. The slider over the full height.
    layout.slider = layout.scroll ? QRect(width - slider, 0, slider, listHeight) : QRect();
    layout.rows = rows;
    return layout;
}

CMCPopUnrollWnd::CMCPopUnrollWnd(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("MCComboBox-PopUnroll"));
}

CMCPopUnrollWnd::~CMCPopUnrollWnd() = default;

// A repeated call reuses the list and the slider, so their signals are connected once and a click
// is not handled twice.
bool CMCPopUnrollWnd::Create(CMCComboBox* owner, int listId, int sliderId) {
    if (owner == nullptr)
        return false;
    m_owner = owner;
    m_listId = listId;
    m_sliderId = sliderId;
    if (m_list == nullptr) {
        m_list = new CMCListBox(this);
        connect(m_list, &CMCListBox::ItemPressed, this, &CMCPopUnrollWnd::OnItemPressed);
        connect(m_list, &CMCListBox::RightButtonPressed, this, &CMCPopUnrollWnd::Cancel);
        // Positive steps go towards the start of the list. Each step takes the slider's path, so
        // the thumb moves along with the rows.
        connect(m_list, &CMCListBox::Wheeled, this, [this](int steps) {
            for (int i = 0; i < std::abs(steps); ++i)
                OnSliderScrolled(steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        });
    }
    m_list->setObjectName(QString::number(listId));
    m_list->SetId(listId);
    m_list->SetSorted((owner->GetStyle() & CBS_SORT) != 0);
    m_list->setGeometry(0, 0, 100, 100);
    m_itemHeight = m_list->GetItemHeight();
    if (m_slider == nullptr) {
        m_slider = new CMCScrollBar(this);
        connect(m_slider, &CMCScrollBar::Scrolled, this, &CMCPopUnrollWnd::OnSliderScrolled);
    }
    m_slider->Create(WS_VISIBLE | SBS_VERT, QRect(0, 0, 100, 100), this, sliderId);
    m_slider->SetBitmaps(kSliderTrack, kSliderThumb, 0, 0, 100, 100);
    return true;
}

void CMCPopUnrollWnd::Layout(int left, int top, int right, int bottom) {
    if (m_owner == nullptr || m_list == nullptr)
        return;
    // The work area is that of the owner's screen, then of the primary one; the fixed rectangle
    // only serves when there is no screen at all.
    QScreen* screen = m_owner->screen() != nullptr ? m_owner->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int count = m_list->GetCount();
    const SPopUnrollLayout layout = ComputePopUnrollLayout(
        QRect(left, top, right - left, bottom - top), m_owner->GetDropWidth(), workArea, count,
        m_list->GetCurSel(), m_list->GetItemHeight(), m_visibleItems, kSliderWidth);
    m_sliderWidth = layout.scroll ? kSliderWidth : 0;
    setGeometry(layout.popup);
    m_list->setGeometry(layout.list);
    if (m_list->GetTopIndex() != layout.topIndex)
        m_list->SetTopIndex(layout.topIndex);
    m_itemHeight = m_list->GetItemHeight();
    if (m_slider != nullptr) {
        if (layout.scroll) {
            m_slider->setGeometry(layout.slider);
            // SetBitmaps puts the thumb back at the start of its travel, so the position has to be
            // set afterwards, as showEvent does.
            m_slider->SetBitmaps(kSliderTrack, kSliderThumb, 0, 0, layout.slider.width(),
                                 layout.slider.height());
            m_slider->show();
        } else {
            m_slider->hide();
        }
    }
}

// Layout runs first because it sets the list's top index, which the slider's position is then read
// from.
void CMCPopUnrollWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_owner == nullptr || m_list == nullptr)
        return;
    const QRect combo(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
    Layout(combo.x(), combo.y(), combo.x() + combo.width(), combo.y() + combo.height());
    const int count = m_list->GetCount();
    if (m_slider != nullptr && count > m_visibleItems) {
        // The range counts top rows, not items: 20 items with 9 visible give 0 to 11. It is set
        // before the position, which the store limits to its range.
        m_slider->SetRange(0, count - m_visibleItems, false);
        m_slider->SetPos(m_list->GetTopIndex(), false);
    }
    m_savedSelection = m_list->GetCurSel();
    m_closing = false;
    setFocus();
}

// Reached however the pop-up closes. After a choice m_savedSelection already holds the new index,
// so restoring it keeps the choice.
void CMCPopUnrollWnd::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_list == nullptr)
        return;
    // Closed without a choice: the selection the list had when it opened comes back.
    m_list->SetCurSel(m_savedSelection);
    if (!m_closing && m_owner != nullptr) {
        m_closing = true;
        m_owner->SendNotification(CBN_SELENDCANCEL);
    }
}

void CMCPopUnrollWnd::Cancel() {
    if (!isVisible())
        return;
    // Set before hide, whose hideEvent would otherwise send the cancel a second time.
    m_closing = true;
    hide();
    if (m_owner != nullptr)
        m_owner->SendNotification(CBN_SELENDCANCEL);
}

bool CMCPopUnrollWnd::IsHiding() {
    return g_hiding;
}

// Ignores the index passed in and takes the list's current selection. The owner gets CBN_SELCHANGE
// while the pop-up still shows and CBN_SELENDOK once it is gone.
void CMCPopUnrollWnd::OnItemPressed(int) {
    if (m_owner == nullptr || m_list == nullptr)
        return;
    m_closing = true;
    m_savedSelection = m_list->GetCurSel();
    m_owner->SetCurSel(m_savedSelection);
    m_owner->SendNotification(CBN_SELCHANGE);
    // hide runs hideEvent before it returns, so the flag covers just the hiding and neither of the
    // two notifications.
    g_hiding = true;
    hide();
    g_hiding = false;
    // The choice is set again, so it stands at CBN_SELENDOK even if a handler changed the owner's
    // selection in between.
    m_owner->SetCurSel(m_savedSelection);
    m_owner->SendNotification(CBN_SELENDOK);
}

// Turns a scroll code into a new top row, limited to the slider's range. A code without a case
// leaves next at current and ends at the comparison below.
void CMCPopUnrollWnd::OnSliderScrolled(int code, int position) {
    if (m_slider == nullptr || m_list == nullptr)
        return;
    int min = 0;
    int max = 0;
    m_slider->GetRange(min, max);
    const int current = m_slider->GetPos();
    int next = current;
    switch (code) {
    case SB_LINEUP:
        next = current - 1;
        break;
    case SB_LINEDOWN:
        next = current + 1;
        break;
    case SB_PAGEUP:
        // A page keeps one row in view: with 9 visible, paging down from top row 2 goes to 10, and
        // row 10 moves from last to first.
        next = current - m_visibleItems + 1;
        break;
    case SB_PAGEDOWN:
        next = current + m_visibleItems - 1;
        break;
    case SB_TOP:
        next = min;
        break;
    case SB_BOTTOM:
        next = max;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        next = position;
        break;
    default:
        break;
    }
    next = std::clamp(next, min, std::max(min, max));
    if (next == current && code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
        return;
    // While the thumb is dragged it already stands where it is.
    if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
        m_slider->SetPos(next, true);
    m_list->SetTopIndex(next);
}

void CMCPopUnrollWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMCPopUnrollWnd::mousePressEvent(QMouseEvent* event) {
    // Covers right presses that reach the pop-up itself; those on the list arrive through
    // RightButtonPressed.
    if (event->button() == Qt::RightButton) {
        Cancel();
        return;
    }
    // A press outside the pop-up closes it (Qt hides a pop-up for that) without a choice.
    QWidget::mousePressEvent(event);
}

void CMCPopUnrollWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}
