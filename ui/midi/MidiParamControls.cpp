/*
 * Turns a parameter's editor description into a live edit box or list and reads the control's
 * state back into the parameter. CreateMidiParamControl builds and fills the control; from then on
 * Enter, a list choice or an edit box losing the focus goes through ReadMidiParamControl, where
 * the parameter accepts or refuses the value. To end the editing a control only posts an event to
 * its owner and leaves the rest to the receiver. The colour lists keep their records on the heap
 * and store the addresses in the entries, from which the delegate paints, so a record has to live
 * as long as its entry.
 */
#include "ui/midi/MidiParamControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "midi/model/MidiParams.h"

namespace {

// The role under which an entry keeps the address of its colour record.
constexpr int kItemRecordRole = Qt::UserRole + 1;
// The opened list of a parameter's drop-down list is this many field heights tall, the field included.
constexpr int kListHeightInRows = 12;

// The lowest byte is red, so 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is
// ignored and the result is opaque.
QColor ToQColor(uint32_t color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// An entry without a stored address yields 0 and so a null record, which the callers have to
// check.
const SColorItem* RecordOf(const QModelIndex& index) {
    return reinterpret_cast<const SColorItem*>(index.data(kItemRecordRole).value<quintptr>());
}

// Draws the entries of the colour controls' lists from their records.
class CColorItemDelegate : public QStyledItemDelegate {
public:
    // Takes pointers to the owning control's settings, not their values, so a later SetArialFont
    // or SetItemHeight shows at the next paint or measurement without telling the delegate. The
    // height pointer may be null; the font's height then applies.
    CColorItemDelegate(QObject* parent, const bool* arial, const int* itemHeight)
        : QStyledItemDelegate(parent), m_arial(arial), m_itemHeight(itemHeight) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const SColorItem* item = index.isValid() ? RecordOf(index) : nullptr;
        if (!item)
            return;
        // An entry that only has the keyboard focus is drawn like a selected one.
        const bool selected =
            (option.state & QStyle::State_Selected) || (option.state & QStyle::State_HasFocus);
        painter->save();
        painter->setPen(option.palette.color(QPalette::WindowText));
        DrawColorItem(*painter, option.rect, *item, selected, *m_arial, option.palette);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SColorItem* item = index.isValid() ? RecordOf(index) : nullptr;
        QSize size = item ? MeasureColorItem(option.font, *item) : QSize(0, 0);
        if (m_itemHeight && *m_itemHeight > 0)
            size.setHeight(*m_itemHeight);
        return size;
    }

private:
    const bool* m_arial;
    const int* m_itemHeight;
};

// Without an explicit owner the control's parent gets the event. The result is null when there is
// neither, and PostEndEdit then does nothing.
QObject* OwnerOf(QObject* owner, QWidget* control) {
    return owner ? owner : control->parent();
}

// Posted rather than sent: the receiver runs from the event loop after the control's own handler
// has returned, so it may delete the control. Qt takes ownership of the event, but the event holds
// the bare parameter pointer, so the parameter has to outlive the delivery if the receiver uses
// it.
void PostEndEdit(QObject* owner, CMidiParam* param) {
    if (owner)
        QCoreApplication::postEvent(owner, new CMidiParamEndEditEvent(param));
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A printable character typed that the parameter does not allow; the allowed set empty allows all.
bool IsRefusedCharacter(const CMidiParam* param, const QKeyEvent* event) {
    // Keys that type nothing, such as the arrows, have an empty text, and Backspace gives a
    // control character that the isPrint test lets through. Both stay available for editing
    // whatever the allowed set is.
    if (!param || event->text().size() != 1)
        return false;
    const QChar c = event->text().at(0);
    if (!c.isPrint())
        return false;
    const std::string valid = param->GetValidChars();
    if (valid.empty())
        return false;
    // The range test comes first because the cast to char would cut a wider character down to one
    // byte, which might match by accident. With the allowed set "0123456789", "5" passes while "a"
    // and "é" are refused.
    return c.unicode() > 0x7F || valid.find(char(c.unicode())) == std::string::npos;
}

// The entry the parameter's value selects, as its list description gives it.
void SelectParamValue(QComboBox& combo, const CMidiParam& param) {
    const QRect r = combo.geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the outer edge: left 10 and width
    // 80 give 89, passed on as 90. Only the selected index of the description is used here, so the
    // control id 0 has no effect on the result.
    const SMidiParamEditor editor = param.CreateEditor(
        DcRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, 0, combo.font().pixelSize());
    // An index of -1 clears the selection; one outside the list leaves the present entry.
    if (editor.selected >= -1 && editor.selected < combo.count())
        combo.setCurrentIndex(editor.selected);
}

// Keys of both parameter lists: Enter ends the editing when the parameter takes the chosen entry, Escape
// reloads the parameter, and both stop here even when the value was refused. A character the parameter
// does not allow beeps. True when the key was handled.
bool HandleListKey(QComboBox& combo, CMidiParam* param, QObject* owner, QKeyEvent* event) {
    const int key = event->key();
    if (IsEnter(key)) {
        // The end event is posted only when the parameter accepts the entry. A refused one leaves
        // the list open for another choice, yet the key is still consumed.
        if (param && ReadMidiParamControl(*param, &combo))
            PostEndEdit(owner, param);
        event->accept();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (param) {
            // Reload has to come first, since the entry to select is worked out from the
            // parameter's restored value. Setting the index in code does not emit activated, so
            // Escape never ends the editing through ConnectListChoice.
            param->Reload();
            SelectParamValue(combo, *param);
        }
        event->accept();
        return true;
    }
    if (IsRefusedCharacter(param, event)) {
        QApplication::beep();
        event->accept();
        return true;
    }
    return false;
}

bool IsListEndKey(const QKeyEvent* event) {
    return IsEnter(event->key()) || event->key() == Qt::Key_Escape;
}

// The owner is passed as a function and asked at the moment of the choice, because the
// constructors connect before SetOwner can have been called. The signal activated comes from user
// choices only, also when the same entry is picked again. The combo is the connection's context,
// so the lambda goes with it.
void ConnectListChoice(QComboBox* combo, CMidiParam* param, const std::function<QObject*()>& owner) {
    QObject::connect(combo, &QComboBox::activated, combo, [combo, param, owner](int) {
        if (param && ReadMidiParamControl(*param, combo))
            PostEndEdit(owner(), param);
    });
}

} // namespace

// Leaves the painter with the pen it came with and no brush; font and text colour are changed only
// between save and restore.
void DrawColorItem(QPainter& painter, const QRect& rect, const SColorItem& item, bool selected, bool arial,
                   const QPalette& palette) {
    // 1. Colours of the state.
    const QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Has to be read before the pen is switched off for the background, or the swatch would lose
    // its outline.
    const QPen outline = painter.pen();
    // 2. The background, without an outline.
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect, background);
    // 3. The swatch: the rectangle inset by 2, made square at the left, outlined with the pen held before.
    const QRect inset = rect.adjusted(2, 2, -2, -2);
    // The side is the inset height, never below 0. A rectangle at 0,0 that is 20 high gives a
    // swatch from 2 to 17, and the text starts at 19.
    const QRect swatch(inset.left(), inset.top(), std::max(inset.height(), 0), std::max(inset.height(), 0));
    painter.setPen(outline);
    painter.setBrush(ToQColor(item.color));
    // A one pixel pen draws a rectangle one pixel wider and taller than its size, so it is shrunk
    // by 1 to keep the outline inside the swatch.
    if (!swatch.isEmpty())
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.setBrush(Qt::NoBrush);
    // 4. The text to the right, centred on one line.
    if (item.text.empty())
        return;
    QRect textRect = rect;
    textRect.setLeft(swatch.right() + 2);
    painter.save();
    if (arial) {
        QFont font("Arial");
        font.setPixelSize(std::max(rect.height(), 1));
        font.setWeight(QFont::Normal);
        font.setStyleStrategy(QFont::PreferQuality);
        painter.setFont(font);
    }
    painter.setPen(textColor);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(item.text));
    painter.restore();
}

QSize MeasureColorItem(const QFont& font, const SColorItem& item) {
    const QFontMetrics metrics(font);
    const int height = std::abs(metrics.height());
    // The extra height makes room for the square swatch, the 3 for the gaps: a text 40 wide in a
    // font 16 high asks for 59 by 16.
    return QSize(metrics.horizontalAdvance(QString::fromStdString(item.text)) + height + 3, height);
}

// ---- CColorCombo

CColorCombo::CColorCombo(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new CColorItemDelegate(this, &m_arial, &m_itemHeight));
}

CColorCombo::~CColorCombo() = default;

int CColorCombo::AddItem(uint32_t color, const std::string& text) {
    // Each record is allocated on its own so that its address stays valid when the vector grows;
    // the entry stores that address.
    m_items.push_back(std::make_unique<SColorItem>(SColorItem{color, text}));
    // The text is kept beside the record so that the entry can be found by what it says.
    addItem(QString::fromStdString(text), QVariant::fromValue(quintptr(m_items.back().get())));
    const int index = count() - 1;
    setItemData(index, QVariant::fromValue(quintptr(m_items.back().get())), kItemRecordRole);
    return index;
}

const SColorItem* CColorCombo::GetItem(int i) const {
    // Indices out of range give null, which covers currentIndex() being -1 when nothing is
    // selected.
    return i >= 0 && i < count() ? RecordOf(model()->index(i, 0)) : nullptr;
}

void CColorCombo::SetItemHeight(int height) {
    m_itemHeight = std::max(height, 0);
}

int CColorCombo::GetItemHeight() const {
    return m_itemHeight > 0 ? m_itemHeight : std::abs(fontMetrics().height());
}

void CColorCombo::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style draws just the frame and the arrow; the entry is
    // then painted over the field with its swatch. With no current entry the field stays empty.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const SColorItem* item = GetItem(currentIndex());
    if (!item)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The field takes the highlight colours only while the control has the focus and its list is
    // open.
    DrawColorItem(painter, field, *item, hasFocus() && view()->isVisible(), m_arial, palette());
}

// ---- CColorListBox

CColorListBox::CColorListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CColorItemDelegate(this, &m_arial, nullptr));
    setUniformItemSizes(true);
}

CColorListBox::~CColorListBox() = default;

int CColorListBox::AddItem(uint32_t color, const std::string& text) {
    m_items.push_back(std::make_unique<SColorItem>(SColorItem{color, text}));
    // Passing the list as parent appends the item, so the new entry is the last one and its index
    // is count() - 1.
    auto* entry = new QListWidgetItem(QString::fromStdString(text), this);
    entry->setData(kItemRecordRole, QVariant::fromValue(quintptr(m_items.back().get())));
    return count() - 1;
}

void CColorListBox::ResetContent() {
    // The items go before the records, so no entry is left holding the address of a freed record.
    clear();
    m_items.clear();
}

const SColorItem* CColorListBox::GetItem(int i) const {
    return i >= 0 && i < count() ? RecordOf(model()->index(i, 0)) : nullptr;
}

// ---- The parameter lists

CMidiParamCombo::CMidiParamCombo(CMidiParam* param, QWidget* parent)
    : QComboBox(parent), CMidiParamBinding(param) {
    // Adds no entries itself: CreateMidiParamControl fills the list and selects the first value
    // after construction.
    ConnectListChoice(this, m_param, [this] { return OwnerOf(m_owner, this); });
}

void CMidiParamCombo::keyPressEvent(QKeyEvent* event) {
    if (!HandleListKey(*this, m_param, OwnerOf(m_owner, this), event))
        QComboBox::keyPressEvent(event);
}

// The release is consumed like the press, so that a parent never sees half of an Enter or Escape.
void CMidiParamCombo::keyReleaseEvent(QKeyEvent* event) {
    if (IsListEndKey(event))
        event->accept();
    else
        QComboBox::keyReleaseEvent(event);
}

CMidiColorParamCombo::CMidiColorParamCombo(CMidiParam* param, QWidget* parent)
    : CColorCombo(parent), CMidiParamBinding(param) {
    ConnectListChoice(this, m_param, [this] { return OwnerOf(m_owner, this); });
}

void CMidiColorParamCombo::keyPressEvent(QKeyEvent* event) {
    if (!HandleListKey(*this, m_param, OwnerOf(m_owner, this), event))
        CColorCombo::keyPressEvent(event);
}

void CMidiColorParamCombo::keyReleaseEvent(QKeyEvent* event) {
    if (IsListEndKey(event))
        event->accept();
    else
        CColorCombo::keyReleaseEvent(event);
}

// ---- The parameter edit box

CMidiParamEdit::CMidiParamEdit(CMidiParam* param, QWidget* parent)
    : QLineEdit(parent), CMidiParamBinding(param) {
    if (m_param)
        setText(QString::fromStdString(m_param->GetText()));
}

// Handled keys are accepted and return early; the rest reach QLineEdit, which does the actual
// editing.
void CMidiParamEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (IsEnter(key)) {
        // The parameter takes the text whatever it answers; the owner ends the editing.
        if (m_param)
            ReadMidiParamControl(*m_param, this);
        PostEndEdit(OwnerOf(m_owner, this), m_param);
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        if (m_param) {
            m_param->Reload();
            setText(QString::fromStdString(m_param->GetText()));
        }
        event->accept();
        return;
    }
    // The parent gets a fresh copy of the event, because Qt deletes a posted event after delivery
    // while the received one belongs to its sender.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) {
        // The list that shows the box moves; the caret stays.
        if (QWidget* host = parentWidget())
            QCoreApplication::postEvent(host, new QKeyEvent(event->type(), key, event->modifiers(),
                                                            event->text(), event->isAutoRepeat()));
        event->accept();
        return;
    }
    if (IsRefusedCharacter(m_param, event)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CMidiParamEdit::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if (IsEnter(key) || key == Qt::Key_Escape || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
        key == Qt::Key_Up || key == Qt::Key_Down) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void CMidiParamEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window becoming active or a menu opening is no decision of the user's to leave the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // The focus is taken back through a zero timer, once the current focus change is finished,
    // since asking for it inside the handler would interfere with that change. The box is the
    // timer's context, so nothing runs if it is deleted before then.
    if (m_param && !ReadMidiParamControl(*m_param, this)) {
        QApplication::beep();
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

// ---- From a parameter's description to a control and back

QWidget* CreateMidiParamControl(CMidiParam& param, const QRect& rect, QWidget* parent, int controlId) {
    const QFont font = parent ? parent->font() : QApplication::font();
    const int fontHeight = QFontMetrics(font).height();
    // Right and bottom are the outer edges: a rectangle at 10,20 of 80 by 24 becomes 10, 20, 90,
    // 44.
    const DcRect area{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    const SMidiParamEditor editor = param.CreateEditor(area, controlId, fontHeight);
    QWidget* control = nullptr;
    switch (editor.kind) {
    case SMidiParamEditor::EKind::None:
        return nullptr;
    case SMidiParamEditor::EKind::EditBox: {
        auto* edit = new CMidiParamEdit(&param, parent);
        edit->setText(QString::fromStdString(editor.text));
        control = edit;
        break;
    }
    case SMidiParamEditor::EKind::DropDownList: {
        auto* combo = new CMidiParamCombo(&param, parent);
        for (const SMidiParamEditor::SEntry& entry : editor.entries)
            combo->addItem(QString::fromStdString(entry.text));
        // The field counts as one of the 12 rows, so the opened list shows up to 11 entries before
        // it scrolls.
        combo->setMaxVisibleItems(kListHeightInRows - 1);
        if (editor.selected < combo->count())
            combo->setCurrentIndex(editor.selected);
        control = combo;
        break;
    }
    case SMidiParamEditor::EKind::ColorList: {
        auto* combo = new CMidiColorParamCombo(&param, parent);
        combo->setFont(font);
        for (const SMidiParamEditor::SEntry& entry : editor.entries)
            combo->AddItem(entry.color, entry.text);
        combo->SetItemHeight(editor.itemHeight);
        combo->setMaxVisibleItems(kListHeightInRows - 1);
        // An index of -1 means no selection; one past the end is ignored, which leaves the first
        // entry that Qt selects when an empty list gets its first item.
        if (editor.selected < combo->count())
            combo->setCurrentIndex(editor.selected);
        control = combo;
        break;
    }
    }
    // The id becomes the object name, so the control can be found again among the parent's
    // children.
    control->setObjectName(QString::number(controlId));
    control->setFont(font);
    control->setFocusPolicy(Qt::StrongFocus);
    // A list keeps the rectangle's height for its selection field; its opened list makes up the rest of
    // the twelve rows the description asks for.
    control->setGeometry(rect);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    control->show();
    return control;
}

// Only collects the state; whether the value is taken is decided by the parameter's ReadEditor. A
// colour list is also a QComboBox, so its own type is tested inside that branch to tell the two
// kinds apart.
bool ReadMidiParamControl(CMidiParam& param, const QWidget* control) {
    SMidiParamEditorState state;
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        state.kind = qobject_cast<const CColorCombo*>(control) ? SMidiParamEditor::EKind::ColorList
                                                               : SMidiParamEditor::EKind::DropDownList;
        state.selected = combo->currentIndex();
    } else if (auto* edit = qobject_cast<const QLineEdit*>(control)) {
        state.kind = SMidiParamEditor::EKind::EditBox;
        state.text = edit->text().toStdString();
    }
    return param.ReadEditor(state);
}
