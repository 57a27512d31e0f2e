#include "ui/dialogs/DialogUndoRedo.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/Quillora4Doc.h"
#include "platform/StringTable.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"

namespace {

// "Undo %i actions", "Redo %i actions", "Undo 1 action", "Redo 1 action".
constexpr uint32_t kUndoActions = 61600, kRedoActions = 61601, kUndoOneAction = 61602, kRedoOneAction = 61603;

std::string FormatCount(const std::string& format, int count) {
    std::string text = format;
    const size_t at = text.find("%i");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return text;
}

} // namespace

// ---- The model

std::string CUndoRedoListModel::GetStepText(int row) const {
    if (row < 0)
        return {};
    if (row == 0)
        return LoadString(IsRedo() ? kRedoOneAction : kUndoOneAction);
    return FormatCount(LoadString(IsRedo() ? kRedoActions : kUndoActions), row + 1);
}

CUndoRedoListModel::SGeometry CUndoRedoListModel::Place(int steps, int itemHeight) {
    const int rows = std::clamp(steps, 0, kVisibleRows);
    const int height = std::max(1, itemHeight);
    SGeometry geometry;
    geometry.windowWidth = kWidth;
    geometry.listHeight = rows * height;
    geometry.windowHeight = (rows + 1) * height + kExtraHeight;
    geometry.textTop = geometry.listHeight + kTextGap;
    return geometry;
}

// ---- The list

CMenuListBox::CMenuListBox(QWidget* owner) : QListWidget(owner) {
    setObjectName(QString::number(kControlId));
    setSelectionMode(QAbstractItemView::MultiSelection);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
}

int CMenuListBox::GetItemHeight() const {
    const int hint = count() > 0 ? sizeHintForRow(0) : -1;
    return hint > 0 ? hint : fontMetrics().height() + 2;
}

void CMenuListBox::PointerAt(int y) {
    if (y < 0) {
        clearSelection();
        emit PointerRowChanged(-1);
        return;
    }
    if (count() == 0)
        return;
    QListWidgetItem* topItem = itemAt(2, 0);
    const int top = topItem != nullptr ? row(topItem) : verticalScrollBar()->value();
    // A pointer below the last row stands for the last row: a click never asks for more steps than listed.
    const int pointed = std::min(top + y / GetItemHeight(), count() - 1);
    m_pointerRow = pointed;
    for (int i = 0; i < count(); ++i)
        item(i)->setSelected(i <= pointed);
    emit PointerRowChanged(pointed);
}

void CMenuListBox::mousePressEvent(QMouseEvent* event) {
    // Marks follow the pointer only; a press changes nothing until the button is released.
    event->accept();
}

void CMenuListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void CMenuListBox::mouseMoveEvent(QMouseEvent* event) {
    PointerAt(int(event->position().y()));
    event->accept();
}

void CMenuListBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    PointerAt(int(event->position().y()));
    if (event->position().y() >= 0 && count() > 0)
        emit RowClicked(m_pointerRow);
}

// ---- The drop-down

CDialogUndoRedo::CDialogUndoRedo(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QString::number(kTemplateId));
    setMouseTracking(true);
    m_list = new CMenuListBox(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(kTextId));
    m_text->setAlignment(Qt::AlignCenter);
    connect(m_list, &CMenuListBox::PointerRowChanged, this, &CDialogUndoRedo::OnPointerRow);
    connect(m_list, &CMenuListBox::RowClicked, this, &CDialogUndoRedo::TakeSteps);
    Place(QPoint(0, 0), 0);
}

CDialogUndoRedo::~CDialogUndoRedo() = default;

void CDialogUndoRedo::Fill(const std::vector<std::string>& rows) {
    m_list->clear();
    for (const std::string& row : rows)
        m_list->addItem(QString::fromStdString(row));
    m_list->scrollToTop();
    m_text->clear();
}

void CDialogUndoRedo::Place(const QPoint& topLeft, int steps) {
    const CUndoRedoListModel::SGeometry geometry = CUndoRedoListModel::Place(steps, m_list->GetItemHeight());
    setFixedSize(geometry.windowWidth, geometry.windowHeight);
    move(topLeft);
    m_list->setGeometry(0, 0, geometry.windowWidth, geometry.listHeight);
    m_text->setGeometry(0, geometry.textTop, geometry.windowWidth, CUndoRedoListModel::kTextHeight);
}

void CDialogUndoRedo::OnPointerRow(int row) {
    m_text->setText(QString::fromStdString(m_model.GetStepText(row)));
}

void CDialogUndoRedo::TakeSteps(int row) {
    CQuillora4Doc* document = m_document;
    if (document != nullptr && row >= 0) {
        COperationHistory& history = document->GetHistory();
        for (int step = 0; step <= row; ++step)
            if ((m_model.IsRedo() ? history.Redo() : history.Undo()) == 0)
                break;
        if (CScore* score = document->GetScore()) {
            // Twice, so that the second pass sees the line breaks of the first.
            document->MeasureTexts();
            score->Relayout(nullptr);
            score->Relayout(nullptr);
            score->ComputeEventTimes();
        }
        document->UpdateAllViews(nullptr);
    }
    done(1);
}

void CDialogUndoRedo::reject() {
    done(2);
}

void CDialogUndoRedo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Opening marks the first row, as a pointer at the list's top would.
    m_list->PointerAt(0);
}

void CDialogUndoRedo::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Closed by a click outside or by losing activation: no step; the document is not kept beyond this use.
    m_document = nullptr;
}

void CDialogUndoRedo::mouseMoveEvent(QMouseEvent* event) {
    // While the pop-up has the pointer, movements outside the list come here: above the list clears its
    // marks.
    const QPoint inList = m_list->viewport()->mapFrom(this, event->position().toPoint());
    if (inList.y() < 0)
        m_list->PointerAt(inList.y());
    QDialog::mouseMoveEvent(event);
}
