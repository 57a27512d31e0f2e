/*
 * Presents one combo box out of separate widgets: a field and, for editable kinds, a drop button
 * inside this widget, and a pop-up whose list holds the items, their data and the selection. Item
 * calls pass through to that list, while the field's text is kept here in m_text and changes by
 * typing or by SetWindowText. Create has to come before items are added, as ReplaceDlgCombo does
 * ahead of CopyItemsFrom. MoveTo lays out the field, the button and the pop-up from one screen
 * rectangle.
 */
#include "ui/playback/kit/MCComboBox.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>

#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/MCBitmapCache.h"
#include "ui/playback/kit/MCComboButton.h"
#include "ui/playback/kit/MCListBox.h"
#include "ui/playback/kit/MCPopUnrollWnd.h"
#include "ui/playback/kit/MCStatic.h"

CMCComboBox::CMCComboBox(QWidget* parent) : QWidget(parent) {
    m_popup = new CMCPopUnrollWnd(this);
}

CMCComboBox::~CMCComboBox() {
    // The pop-up goes with the combo box and tells it nothing more.
    if (m_popup != nullptr) {
        m_popup->m_owner = nullptr;
        m_popup->m_closing = true;
        delete m_popup;
        m_popup = nullptr;
    }
}

bool CMCComboBox::Create(uint32_t style, const QRect& rect, QWidget* parent, int id) {
    if (parent == nullptr)
        return false;
    // 1. The field: an edit with a drop button for the editable kinds, else a label.
    m_baseId = id;
    m_style = style;
    // The low four bits hold the kind, so flags such as CBS_SORT drop out of the comparison: 0x102
    // (CBS_DROPDOWN with CBS_SORT) gives 2.
    const uint32_t kind = style & 0xF;
    const bool editable = kind == CBS_SIMPLE || kind == CBS_DROPDOWN;
    // A repeated Create rebuilds the field for the new kind. Only one of m_edit and m_static is
    // set afterwards, and other methods choose by null tests.
    delete m_edit;
    delete m_static;
    delete m_button;
    m_edit = nullptr;
    m_static = nullptr;
    m_button = nullptr;
    m_hasButton = editable;
    // 2. The combo box itself, hidden until it is placed.
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    hide();
    // 3. The field over the whole rectangle.
    if (editable) {
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QString::number(2 * id + 1));
        m_edit->setFrame(false);
        m_edit->installEventFilter(this);
        // textEdited fires for the user's typing but not for setText, so SetWindowText raises no
        // CBN_EDITCHANGE. The text is stored first so that a handler of Notified already reads the
        // new one from GetWindowText.
        connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_text = text;
            SendNotification(CBN_EDITCHANGE);
        });
    } else {
        m_static = new CMCStatic(this);
        m_static->setObjectName(QString::number(2 * id + 2));
        m_static->SetBackgroundBrush(m_brush);
        connect(m_static, &CMCStatic::Clicked, this, &CMCComboBox::ShowDropDown);
    }
    // 4. The hand over the field and the button.
    m_cursor = CMCBitmapCache::GetCursor(kCursorId);
    if (m_static != nullptr && m_cursor != nullptr)
        m_static->setCursor(*m_cursor);
    // 5. The drop button.
    if (m_hasButton) {
        m_button = new CMCComboButton(this);
        m_button->Create(QStringLiteral("MCComboBox-BtnUnroll"), WS_VISIBLE, QRect(0, 0, 14, 14), this,
                         2 * id + 3);
        m_button->SetBitmaps(kButtonNormal, kButtonChecked);
        m_button->SetMaskBitmap(kButtonMask);
        // Without focus of its own the button leaves it with the edit, whose FocusOut would
        // otherwise send CBN_KILLFOCUS when the button is clicked.
        m_button->setFocusPolicy(Qt::NoFocus);
        if (m_cursor != nullptr)
            m_button->setCursor(*m_cursor);
        connect(m_button, &CMCComboButton::clicked, this, &CMCComboBox::ShowDropDown);
    }
    // 6. The pop-up with its list and slider.
    if (!m_popup->Create(this, 2 * id + 4, 2 * id + 5))
        return false;
    m_popup->m_arrowUpId = 2 * id + 6;
    m_popup->m_arrowDownId = 2 * id + 7;
    // 7. Placed in screen coordinates, then shown.
    const QPoint screenTopLeft = parent->mapToGlobal(rect.topLeft());
    MoveTo(screenTopLeft.x(), screenTopLeft.y(), screenTopLeft.x() + rect.width(),
           screenTopLeft.y() + rect.height());
    show();
    return true;
}

bool CMCComboBox::ReplaceDlgCombo(int id, QWidget* dialog) {
    if (dialog == nullptr)
        return false;
    auto* combo = dialog->findChild<QComboBox*>(QString::number(id));
    if (combo == nullptr)
        return false;
    // The geometry read below is relative to the combo's direct parent, which may be a group box
    // or page inside the dialog, so that parent becomes the container.
    QWidget* container = combo->parentWidget() != nullptr ? combo->parentWidget() : dialog;
    const QRect rect = combo->geometry();
    // The dialog's combo box frees the id by halving it and stays as the master copy of the list.
    combo->setObjectName(QString::number(id / 2));
    const uint32_t style = combo->isEditable() ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    // The renaming above comes first, or two widgets under the dialog would carry the same object
    // name and findChild could return either.
    if (!Create(style, rect, container, id))
        return false;
    setFont(combo->font());
    CopyItemsFrom(combo);
    if (!combo->isHidden())
        combo->hide();
    m_replaced = combo;
    return true;
}

void CMCComboBox::CopyItemsFrom(const QComboBox* combo) {
    ResetContent();
    if (combo == nullptr)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        const int index = AddString(combo->itemText(i));
        // Data that is no number becomes 0, as toLongLong answers for what it cannot convert. The
        // index comes from AddString, since a sorting list may place the item elsewhere than at i.
        SetItemData(index, intptr_t(combo->itemData(i).toLongLong()));
    }
    SetCurSel(combo->currentIndex());
}

// The button's place follows from the height: at width 120 and height 20 the field is 99 wide and
// the button starts at x 99 with width 21, ending at 120. Without a button the field takes the
// full width. The pop-up gets the screen rectangle unconverted.
void CMCComboBox::MoveTo(int left, int top, int right, int bottom) {
    const int height = bottom - top;
    m_fieldHeight = height;
    m_buttonWidth = height;
    const QPoint topLeft =
        parentWidget() != nullptr ? parentWidget()->mapFromGlobal(QPoint(left, top)) : QPoint(left, top);
    setGeometry(topLeft.x(), topLeft.y(), right - left, height);
    const int width = right - left;
    const int fieldRight = m_hasButton ? width - height - 1 : width;
    QWidget* field = m_edit != nullptr ? static_cast<QWidget*>(m_edit) : static_cast<QWidget*>(m_static);
    if (field != nullptr)
        field->setGeometry(0, 0, std::max(0, fieldRight), height);
    if (m_button != nullptr)
        m_button->setGeometry(width - height - 1, 0, height + 1, height);
    if (m_popup != nullptr)
        m_popup->Layout(left, top, right, bottom);
}

int CMCComboBox::SetItemHeight(int index, int height) {
    if (index == -1) {
        const QPoint topLeft = mapToGlobal(QPoint(0, 0));
        MoveTo(topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height);
        return 0;
    }
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    if (list == nullptr)
        return LB_ERR;
    const int result = list->SetItemHeight(index, height);
    // The list refuses heights below 1, so the pop-up's copy is read back from it and not taken
    // from the argument.
    m_popup->m_itemHeight = list->GetItemHeight();
    return result;
}

void CMCComboBox::SetTextAlignment(int alignment) {
    if (alignment != 0)
        return;
    if (m_static != nullptr)
        m_static->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (m_edit != nullptr)
        m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int CMCComboBox::GetCount() const {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->GetCount() : 0;
}

int CMCComboBox::GetCurSel() const {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->GetCurSel() : LB_ERR;
}

int CMCComboBox::SetCurSel(int index) {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    if (list == nullptr)
        return LB_ERR;
    // The list answers LB_ERR for -1 as well as for an index out of range; its selection is then
    // cleared while the field keeps its text. Selecting from code sends no CBN_ code.
    const int result = list->SetCurSel(index);
    if (result != LB_ERR)
        SetWindowText(list->GetText(index));
    return result;
}

int CMCComboBox::SetItemData(int index, intptr_t data) {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->SetItemData(index, data) : LB_ERR;
}

intptr_t CMCComboBox::GetItemData(int index) const {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->GetItemData(index) : LB_ERR;
}

int CMCComboBox::AddString(const QString& text) {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->AddString(text) : LB_ERR;
}

void CMCComboBox::ResetContent() {
    if (CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr)
        list->ResetContent();
}

int CMCComboBox::FindStringExact(int start, const QString& text) const {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->FindStringExact(start, text) : LB_ERR;
}

int CMCComboBox::SelectString(int start, const QString& text) {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    if (list == nullptr)
        return LB_ERR;
    // Goes through this class's SetCurSel, not the list's SelectString, so that the field's text
    // follows the selection. Without a match both stay as they are.
    const int index = list->FindString(start, text);
    return index == LB_ERR ? LB_ERR : SetCurSel(index);
}

QString CMCComboBox::GetLBText(int index) const {
    CMCListBox* list = m_popup != nullptr ? m_popup->GetList() : nullptr;
    return list != nullptr ? list->GetText(index) : QString();
}

void CMCComboBox::SetWindowText(const QString& text) {
    m_text = text;
    // The comparison spares an edit already showing the text a setText, which would move its
    // cursor to the end and drop its undo history.
    if (m_edit != nullptr && m_edit->text() != text)
        m_edit->setText(text);
    if (m_static != nullptr)
        m_static->setText(text);
}

QComboBox* CMCComboBox::GetReplaced() const {
    // The cast holds because ReplaceDlgCombo, the one place that sets m_replaced, stores a
    // QComboBox. The weak pointer turns null once that combo box is deleted.
    return static_cast<QComboBox*>(m_replaced.data());
}

int CMCComboBox::GetDropWidth() const {
    return m_dropWidth > 0 ? m_dropWidth : width();
}

void CMCComboBox::SetBackgroundBrush(const QBrush* brush) {
    m_brush = brush;
    if (m_static != nullptr)
        m_static->SetBackgroundBrush(brush);
}

void CMCComboBox::ShowDropDown() {
    if (m_popup == nullptr || m_popup->isVisible() || !isEnabled())
        return;
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // Laid out anew at each opening, since the window may have moved on the screen after the last
    // MoveTo without this widget hearing of it.
    m_popup->Layout(topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height());
    m_popup->show();
}

void CMCComboBox::SendNotification(int code) {
    emit Notified(code);
}

void CMCComboBox::changeEvent(QEvent* event) {
    // The pop-up is a window of its own: the font reaches its list by hand.
    if (event->type() == QEvent::FontChange && m_popup != nullptr && m_popup->GetList() != nullptr)
        m_popup->GetList()->setFont(font());
    QWidget::changeEvent(event);
}

bool CMCComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        SendNotification(CBN_KILLFOCUS);
    return QWidget::eventFilter(watched, event);
}
