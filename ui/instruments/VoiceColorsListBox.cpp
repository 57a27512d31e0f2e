/*
 * Draws list rows from a model instead of from the items' own texts. For each paint the delegate
 * takes the row number from the index and asks the list for the model, the label edges and the
 * viewport width, then draws the background, the column texts and the focus frame in that order.
 * The list scrolls by whole rows and signals scrolling and left presses, so that other widgets can
 * follow it.
 */
#include "ui/instruments/VoiceColorsListBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "ui/instruments/InstrumentTemplatesModel.h"

namespace {

// Draws a row of the list from the model: four clipped columns under the header labels.
class CVoiceColorsDelegate : public QStyledItemDelegate {
public:
    explicit CVoiceColorsDelegate(CVoiceColorsListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(m_list->viewport()->width(), m_list->GetRowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const CInstrumentTemplatesModel* model = m_list->GetModel();
        // Without a model the row stays blank, even when it is selected.
        if (model == nullptr)
            return;
        const int row = index.row();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        if (selected)
            painter->fillRect(option.rect, palette.color(QPalette::Highlight));
        // QRect's right() and bottom() are the last pixels inside, so 1 is added to get exclusive
        // edges: a row at left 0 and 200 wide has right() 199 and gives 200 here.
        const SVoiceColorsRect rowRect{option.rect.left(), option.rect.top(), option.rect.right() + 1,
                                       option.rect.bottom() + 1};
        const std::array<int, 4>& lefts = m_list->GetLabelLefts();
        for (int column = 0; column < 4; ++column) {
            const SVoiceColorsRect area = VoiceColorsGeometry::DrawnColumnRect(rowRect, column, lefts.data(),
                                                                               m_list->viewport()->width());
            if (area.Width() <= 0)
                continue;
            QColor colour = selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black);
            // Tested after the selection colour, so a red cell stays red in a selected row too.
            if (model->IsCellRed(row, column))
                colour = QColor(255, 0, 0);
            painter->save();
            const QRect clip(area.left, area.top, area.Width(), area.Height());
            painter->setClipRect(clip);
            painter->setPen(colour);
            painter->drawText(clip, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                              QString::fromStdString(model->GetCellText(row, column)));
            // Drops this cell's clip and pen, which would otherwise still apply to the focus frame
            // and to rows drawn later with the same painter.
            painter->restore();
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setPen(QPen(selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black), 1,
                                 Qt::DotLine));
            // A pen 1 pixel wide draws the right and bottom edges one pixel beyond the rectangle's
            // size, so the rectangle is shrunk by 1 to keep the frame inside the row.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

private:
    CVoiceColorsListBox* m_list;
};

} // namespace

CVoiceColorsListBox::CVoiceColorsListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QString::number(kControlId));
    // setItemDelegate does not take ownership; the delegate is deleted with the list because the
    // list is its parent.
    setItemDelegate(new CVoiceColorsDelegate(this));
    // All rows have the height from GetRowHeight, so the view may measure one and use it for the
    // rest.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With scrolling per item the scroll bar's value is the number of the first visible row;
    // CVoiceColorsStatic relies on that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The list's background is the button face, as the dialog's.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    setPalette(colours);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit scrolled(); });
}

void CVoiceColorsListBox::SetLabelLefts(const std::array<int, 4>& lefts) {
    m_labelLefts = lefts;
    viewport()->update();
}

int CVoiceColorsListBox::GetRowHeight() const {
    return fontMetrics().height() + 4;
}

QRect CVoiceColorsListBox::GetRowRect(int row) const {
    const QListWidgetItem* it = item(row);
    return it != nullptr ? visualItemRect(it) : QRect();
}

void CVoiceColorsListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    // The point is mapped from the viewport to the parent, so the list's position and frame are
    // included. Without a parent there is no such point and no signal.
    if (event->button() == Qt::LeftButton && parentWidget() != nullptr)
        emit leftButtonPressed(viewport()->mapTo(parentWidget(), event->position().toPoint()));
}
