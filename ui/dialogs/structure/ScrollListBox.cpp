/*
 * Draws a list whose rows split into columns at tab stops, with a colour and an enabled flag for
 * each row and each column. Row records live in the items' data roles and column records in
 * m_columns. The delegate passes painting to DrawRow, which takes cell geometry from GetCellRects
 * and the possibly shortened texts from GetShownCells. Scrolling, row changes, key presses and
 * mouse presses are announced through queued signals, so listeners run after the list has handled
 * the event. Call SetTabStops before setting column colours or states, because it rebuilds the
 * column records.
 */
#include "ui/dialogs/structure/ScrollListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/structure/StructureDialogModel.h"

namespace {

// Where a row keeps its record.
constexpr int kRoleColour = Qt::UserRole + 1;
// Also marks a row as having its record: DrawRow skips an item where this role is unset.
constexpr int kRoleEnabled = Qt::UserRole + 2;

// Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF. Alpha is dropped.
uint32_t ColourRef(const QColor& colour) {
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

QColor FromColourRef(uint32_t colour) {
    return QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
}

// Draws every row through the list's own row drawing; every row is one text line high.
class CScrollListDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so the delegate is destroyed with it and does not
    // outlive the pointer.
    explicit CScrollListDelegate(CScrollListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    // The base paint is not called, so background, text and focus frame all have to come from
    // DrawRow.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        m_list->DrawRow(*painter, index.row(), option.rect, (option.state & QStyle::State_Selected) != 0,
                        (option.state & QStyle::State_HasFocus) != 0);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(m_list->viewport()->width(), QFontMetrics(m_list->font()).height());
    }

private:
    CScrollListBox* m_list;
};

} // namespace

CScrollListBox::CScrollListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CScrollListDelegate(this));
    // Lets Qt apply one row's size to all, which holds because the delegate's height depends on
    // the font alone.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the scroll bar count in rows, so the value posted below is a row number and not a
    // pixel offset.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Keeps m_columns from being empty before any tab stops are set; DrawRow relies on at least
    // one record.
    m_columns.push_back({WindowTextColour(), true});
    SetBackgroundColourIndex(kColourWindow);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { PostScroll(SbThumbPosition, value); });
    // A row change is announced as SbLineUp with position 0 whichever way it went, so listeners
    // should ask GetTopIndex for the real position.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { PostScroll(SbLineUp, 0); });
}

CScrollListBox::~CScrollListBox() = default;

// The value is copied into the records, so rows and columns keep the colour of that moment if the
// palette changes later.
uint32_t CScrollListBox::WindowTextColour() const {
    return ColourRef(SystemColour(kColourWindowText));
}

// Reads the application's palette, since SetBackgroundColourIndex alters the viewport's own. The
// Active group keeps the colours the same when the window loses focus; gray text alone comes from
// the Disabled group.
QColor CScrollListBox::SystemColour(int index) const {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case kColourWindow:
        return palette.color(QPalette::Active, QPalette::Base);
    case kColourWindowText:
        return palette.color(QPalette::Active, QPalette::Text);
    case kColourHighlight:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case kColourHighlightText:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case kColourButtonFace:
        return palette.color(QPalette::Active, QPalette::Button);
    case kColourGrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    default:
        return palette.color(QPalette::Active, QPalette::Window);
    }
}

void CScrollListBox::AttachRecord(QListWidgetItem* item) {
    item->setData(kRoleColour, QVariant::fromValue(WindowTextColour()));
    item->setData(kRoleEnabled, true);
}

int CScrollListBox::AddString(const std::string& text) {
    return InsertString(-1, text);
}

// An index outside the list appends, and the result is the place really used: index 7 in a list of
// 3 rows returns 3.
int CScrollListBox::InsertString(int index, const std::string& text) {
    if (index < 0 || index > count())
        index = count();
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    // Attached before insertion, so the row already has its record when it is first painted.
    AttachRecord(item);
    insertItem(index, item);
    return index;
}

int CScrollListBox::DeleteString(int index) {
    if (index < 0 || index >= count())
        return -1;
    // takeItem hands ownership to the caller, hence the delete.
    delete takeItem(index);
    return count();
}

void CScrollListBox::ResetContent() {
    clear();
}

std::string CScrollListBox::GetText(int index) const {
    const QListWidgetItem* row = item(index);
    return row != nullptr ? row->text().toStdString() : std::string();
}

// Looks at the selection and not at the current row, which can remain set after clearSelection.
int CScrollListBox::GetCurSel() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

// An index outside the list clears the selection, so -1 means none here as it does in GetCurSel.
void CScrollListBox::SetCurSel(int index) {
    if (index < 0 || index >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

// Takes the row under a point just inside the viewport's corner; an empty list reports 0.
int CScrollListBox::GetTopIndex() const {
    if (count() == 0)
        return 0;
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

// Rows near the end cannot reach the top once the scroll range is used up, so GetTopIndex may then
// return a smaller row.
void CScrollListBox::SetTopIndex(int index) {
    if (index >= 0 && index < count())
        scrollToItem(item(index), QAbstractItemView::PositionAtTop);
}

// In viewport coordinates and stretched to its full width: 200 pixels wide gives left 0 and right
// 199, as QRect's right edge is inclusive. A missing row gives a null rectangle.
QRect CScrollListBox::GetItemRect(int index) const {
    const QListWidgetItem* row = item(index);
    if (row == nullptr)
        return {};
    QRect rect = visualItemRect(row);
    rect.setLeft(0);
    rect.setRight(viewport()->width() - 1);
    return rect;
}

int CScrollListBox::ReplaceItemText(int index, const std::string& text) {
    QListWidgetItem* row = item(index);
    if (row == nullptr)
        return -1;
    // The text changes in place, so the selection and the scroll position stay; the row keeps its colour
    // and is enabled again, as a row inserted anew would be.
    row->setText(QString::fromStdString(text));
    row->setData(kRoleEnabled, true);
    viewport()->update();
    return index;
}

// Dialog units are converted against the list's window, so the list must already sit in its
// dialog.
void CScrollListBox::SetTabStops(const std::vector<int>& dialogUnits) {
    QWidget* dialog = window();
    m_tabStops.clear();
    for (int stop : dialogUnits)
        m_tabStops.push_back(DialogUnitsToPixels(dialog != nullptr ? *dialog : *this, stop));
    // Two stops make three columns. The records start afresh, which drops earlier column colours
    // and states.
    m_columns.assign(m_tabStops.size() + 1, SRecord{WindowTextColour(), true});
    viewport()->update();
}

void CScrollListBox::SetListStyle(uint32_t flags) {
    // Replaces the whole style instead of adding to it, so callers pass every flag they want
    // together.
    m_style = uint16_t(flags & 0xFFFF);
    if ((flags & kNoRepaint) == 0)
        viewport()->update();
}

int CScrollListBox::SetItemEnabled(int index, bool enabled) {
    QListWidgetItem* row = item(index);
    if (row == nullptr)
        return -1;
    row->setData(kRoleEnabled, enabled);
    viewport()->update(GetItemRect(index));
    return 0;
}

int CScrollListBox::GetItemEnabled(int index) const {
    const QListWidgetItem* row = item(index);
    if (row == nullptr)
        return -1;
    return row->data(kRoleEnabled).toBool() ? 1 : 0;
}

// The colour shows only while the style has kItemColour; otherwise the column's colour is drawn.
int CScrollListBox::SetItemColour(int index, uint32_t colour) {
    QListWidgetItem* row = item(index);
    if (row == nullptr)
        return -1;
    row->setData(kRoleColour, QVariant::fromValue(colour));
    viewport()->update(GetItemRect(index));
    return 0;
}

uint32_t CScrollListBox::GetItemColour(int index) const {
    const QListWidgetItem* row = item(index);
    return row != nullptr ? row->data(kRoleColour).value<uint32_t>() : 0;
}

// Valid columns run from 0 to the number of tab stops, as the last column lies after the last
// stop.
int CScrollListBox::SetColumnEnabled(int column, bool enabled) {
    if (column < 0 || column >= int(m_columns.size()))
        return -1;
    m_columns[size_t(column)].enabled = enabled;
    viewport()->update();
    return 0;
}

int CScrollListBox::GetColumnEnabled(int column) const {
    if (column < 0 || column >= int(m_columns.size()))
        return -1;
    return m_columns[size_t(column)].enabled ? 1 : 0;
}

int CScrollListBox::SetColumnColour(int column, uint32_t colour) {
    if (column < 0 || column >= int(m_columns.size()))
        return -1;
    m_columns[size_t(column)].colour = colour;
    viewport()->update();
    return 0;
}

// DrawRow uses the same index behind unselected rows, so rows and empty area match. The previous
// index is returned so that a caller can restore it.
int CScrollListBox::SetBackgroundColourIndex(int index) {
    const int previous = m_background;
    m_background = index;
    // The background fills the client area wherever no row is drawn.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, SystemColour(index));
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
    return previous;
}

// Does not repaint, so the new gap appears with the next paint. A negative gap is refused and the
// old one kept.
int CScrollListBox::SetColumnGap(int pixels) {
    if (pixels < 0)
        return -1;
    const int previous = m_gap;
    m_gap = pixels;
    return previous;
}

std::vector<QRect> CScrollListBox::GetCellRects(int index) const {
    const QRect rect = GetItemRect(index);
    std::vector<QRect> cells;
    if (rect.isNull())
        return cells;
    // SCellRect's right and bottom lie one past the last pixel while QRect's are inclusive, hence
    // + 1 here and - 1 on the way back: right 199 becomes 200.
    const SCellRect row{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    for (int column = 0; column <= int(m_tabStops.size()); ++column) {
        const SCellRect cell = CellOfColumn(row, m_tabStops, column);
        cells.emplace_back(QPoint(cell.left, cell.top), QPoint(cell.right - 1, cell.bottom - 1));
    }
    return cells;
}

std::vector<std::string> CScrollListBox::GetShownCells(int index) const {
    std::vector<std::string> shown;
    const QListWidgetItem* row = item(index);
    if (row == nullptr)
        return shown;
    // Without tab stops the row is one cell and keeps its tab characters.
    const QStringList texts = m_tabStops.empty() ? QStringList{row->text()} : row->text().split(QChar('\t'));
    const std::vector<QRect> cells = GetCellRects(index);
    const QFontMetrics metrics(font());
    auto measure = [&metrics](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    for (size_t column = 0; column < std::max<size_t>(cells.size(), 1); ++column) {
        // Columns beyond the row's texts come out empty, and texts beyond the last column are
        // dropped: "A<TAB>B" with two stops gives "A", "B" and "".
        std::string text =
            int(column) < texts.size() ? texts[qsizetype(column)].toStdString() : std::string();
        // Widths are measured in the list's font, the one DrawRow paints with, so a text judged to
        // fit also fits when drawn.
        if ((m_style & kShortenTexts) != 0 && !m_tabStops.empty())
            text = ShortenCellText(text, cells[column].width(), measure);
        shown.push_back(text);
    }
    return shown;
}

void CScrollListBox::DrawRow(QPainter& painter, int index, const QRect& rect, bool selected,
                             bool focus) const {
    const QListWidgetItem* row = item(index);
    if (row == nullptr || !row->data(kRoleEnabled).isValid())
        return;
    painter.save();
    painter.setFont(font());
    const bool itemEnabled = row->data(kRoleEnabled).toBool();
    const uint32_t itemColour = row->data(kRoleColour).value<uint32_t>();
    // A disabled list shows no selection, and with kNoDisabledSelection neither does a disabled
    // row.
    selected = selected && isEnabled() && !((m_style & kNoDisabledSelection) != 0 && !itemEnabled);
    const QColor background = SystemColour(selected ? kColourHighlight : m_background);
    // drawText at a point takes the baseline, so the ascent is added to the row's top.
    const int ascent = QFontMetrics(font()).ascent();

    auto textColour = [&](int column) {
        // A column without a record of its own falls back to the last one.
        const SRecord& record = m_columns[size_t(std::min<int>(column, int(m_columns.size()) - 1))];
        // Tested before the selection, so one disabled list, row or column is enough for gray
        // text, even on the highlight.
        if (!isEnabled() || !itemEnabled || !record.enabled)
            return SystemColour(kColourGrayText);
        const bool ownColour = (m_style & kItemColour) != 0;
        // A selected row keeps its own colour only where it differs from the column's; otherwise
        // the highlight text colour is used.
        if (selected)
            return ownColour && itemColour != record.colour ? FromColourRef(itemColour)
                                                            : SystemColour(kColourHighlightText);
        return FromColourRef(ownColour ? itemColour : record.colour);
    };

    if (m_tabStops.empty()) {
        painter.fillRect(rect, background);
        painter.setPen(textColour(0));
        painter.drawText(QPoint(rect.left(), rect.top() + ascent), row->text());
    } else {
        const std::vector<std::string> texts = GetShownCells(index);
        const std::vector<QRect> cells = GetCellRects(index);
        // Columns must be painted left to right, because each fill trims the text before it.
        for (size_t column = 0; column < cells.size(); ++column) {
            QRect cell = cells[column];
            // Puts the cell at the top of the rectangle the delegate was given, whatever position
            // the list reports for the row.
            cell.moveTop(rect.top());
            painter.fillRect(cell, background);
            painter.setPen(textColour(int(column)));
            // Drawn unclipped from the cell's top left: the next cell's fill (and the gap band) cuts off what
            // runs over.
            painter.drawText(QPoint(cell.left(), cell.top() + ascent), QString::fromStdString(texts[column]));
            if (m_gap > 0 && column > 0) {
                // With a gap of 6, a cell starting at 140 gets a band from 134 to 139.
                const int left = std::max(0, cell.left() - m_gap);
                // The gap band is filled after the previous cell's text, so it clips that text's end.
                painter.fillRect(QRect(QPoint(left, cell.top()), QPoint(cell.left() - 1, cell.bottom())),
                                 background);
            }
        }
    }
    // Done before the focus frame, so the style draws with the painter's original pen and font.
    painter.restore();
    if (focus) {
        QStyleOptionFocusRect option;
        option.rect = rect;
        option.backgroundColor = background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// Queued, so listeners run from the event loop after the list has updated. With the list as
// context, a pending call is dropped if the list is destroyed first.
void CScrollListBox::PostScroll(int code, int position) {
    QMetaObject::invokeMethod(
        this, [this, code, position] { emit ScrollPosted(code, position); }, Qt::QueuedConnection);
}

void CScrollListBox::mousePressEvent(QMouseEvent* event) {
    // The base runs first, so the selection is already up to date when the signal arrives.
    QListWidget::mousePressEvent(event);
    // Converted to window coordinates and captured by value, as the event is gone by the time the
    // queued call runs.
    const QPoint point = viewport()->mapTo(window(), event->position().toPoint());
    QMetaObject::invokeMethod(
        this, [this, point] { emit ButtonDownPosted(point); }, Qt::QueuedConnection);
}

void CScrollListBox::keyPressEvent(QKeyEvent* event) {
    QListWidget::keyPressEvent(event);
    // Keys not listed below, Up among them, are reported as SbLineUp even if nothing moved.
    int code = SbLineUp;
    switch (event->key()) {
    case Qt::Key_PageUp:
        code = SbPageUp;
        break;
    case Qt::Key_PageDown:
        code = SbPageDown;
        break;
    case Qt::Key_End:
        code = SbBottom;
        break;
    case Qt::Key_Home:
        code = SbTop;
        break;
    case Qt::Key_Down:
        code = SbLineDown;
        break;
    default:
        break;
    }
    // A key that changes the current row or scrolls also posts through the constructor's
    // connections, so listeners must cope with several signals for one press.
    PostScroll(code, 0);
}
