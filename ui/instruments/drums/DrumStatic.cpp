/*
 * Paints the percussion grid from the fields, lines and links its model computes, and turns Qt
 * mouse and focus events into model calls. The widget keeps no link or drag state of its own: a
 * handler calls the model first, then Apply schedules a repaint or emits Changed() as the returned
 * result asks. A repaint runs from paintEvent through Render to Draw, which reads the model
 * afresh. The model is held by reference, so it must outlive the widget.
 */
#include "ui/instruments/drums/DrumStatic.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/instruments/drums/DrumStaticModel.h"

namespace {

const QColor kBackground(255, 255, 255);
const QColor kLinkColour(0, 0, 0);
const QColor kTextColour(0, 0, 0);
const QColor kHighlight(0, 0, 255);
const QColor kGuideFill(221, 221, 221);
const QColor kGuideOutline(170, 170, 170);

// SRect excludes its right and bottom edges while QRect's two-point constructor includes them,
// hence the - 1: left 193 and right 206 give 13 pixels, 193 to 205.
QRect ToQRect(const CDrumStaticModel::SRect& rect) {
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

QRect ToQRect(const CDrumField& field) {
    return QRect(QPoint(field.left, field.top), QPoint(field.right - 1, field.bottom - 1));
}

} // namespace

CDrumStatic::CDrumStatic(CDrumStaticModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    // One widget pixel is one grid pixel, so mouse points can go to the model unscaled.
    setFixedSize(CDrumStaticModel::kWidth, CDrumStaticModel::kHeight);
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(12);
    // A click has to give the focus, because losing it is what ends an abandoned drag or sound in
    // focusOutEvent.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is held.
    setMouseTracking(false);
}

CDrumStatic::~CDrumStatic() = default;

// Lays the names out once and keeps them, entry i for note kFirstNote + i. Draw must call this
// before it reads their sizes.
void CDrumStatic::PrepareNames() const {
    if (m_namesReady)
        return;
    for (int i = 0; i < CDrumStaticModel::kNoteCount; ++i) {
        QStaticText& name = m_names[size_t(i)];
        name.setText(QString::fromStdString(m_model.GetNoteName(CDrumStaticModel::kFirstNote + i)));
        // Plain text keeps Qt from guessing whether a name is rich text.
        name.setTextFormat(Qt::PlainText);
        name.prepare(QTransform(), m_font);
    }
    // Before the model is initialised it has no names yet: lay them out again at the next paint.
    m_namesReady = !m_model.GetNoteName(CDrumStaticModel::kFirstNote).empty();
}

void CDrumStatic::Draw(QPainter& painter) const {
    // Covers the whole image, whose pixels Render leaves uninitialised; everything after this is
    // painted from back to front.
    painter.fillRect(QRect(0, 0, CDrumStaticModel::kWidth, CDrumStaticModel::kHeight), kBackground);

    // The staff picture: the clef box, the guide columns of the positions, the lines and ledger lines.
    painter.setPen(kLinkColour);
    painter.setBrush(kBackground);
    painter.drawRect(ToQRect(m_model.ClefBox()));
    painter.setPen(kGuideOutline);
    painter.setBrush(kGuideFill);
    for (const CDrumStaticModel::SRect& column : m_model.GuideColumns())
        painter.drawRect(ToQRect(column));
    for (const CDrumStaticModel::SRect& line : m_model.StaffLines())
        painter.fillRect(ToQRect(line), kLinkColour);
    for (const CDrumStaticModel::SRect& line : m_model.LedgerLines())
        painter.fillRect(ToQRect(line), kLinkColour);

    // The drum names, left-aligned or (towards the staff) right-aligned, centred in their fields' height.
    PrepareNames();
    painter.setFont(m_font);
    // No brush from here on, so the position frames drawn further down stay hollow and do not hide
    // the lines under them.
    painter.setBrush(Qt::NoBrush);
    for (const CDrumField& field : m_model.GetNoteFields()) {
        const int index = field.value - CDrumStaticModel::kFirstNote;
        if (index < 0 || index >= int(m_names.size()))
            continue;
        const QStaticText& name = m_names[size_t(index)];
        const QSizeF size = name.size();
        // Notes 60 to 81 have their link point at x 102, right of their centre 52, so a name 40
        // wide starts at 62. Notes 35 to 59 start at their left edge, 358.
        const double x = CDrumStaticModel::IsRightAligned(field) ? field.right - size.width() : field.left;
        const double y = field.top + (field.bottom - field.top - size.height()) / 2;
        painter.setPen(m_model.IsHighlighted(field) ? kHighlight : kTextColour);
        painter.drawStaticText(QPointF(x, y), name);
    }

    // The links, the framed position of a drag and the line the drag would make.
    painter.setPen(QPen(kLinkColour, 1));
    for (const CDrumStaticModel::SLine& link : m_model.Links())
        painter.drawLine(link.x1, link.y1, link.x2, link.y2);
    painter.setPen(QPen(kHighlight, 1));
    // Only positions get a frame; a highlighted note already shows by the colour of its name.
    for (const CDrumField& field : m_model.GetPositionFields())
        if (m_model.IsHighlighted(field))
            painter.drawRect(ToQRect(field));
    const auto& source = m_model.GetDragSource();
    const auto& target = m_model.GetDropTarget();
    if (m_model.IsDragging() && source && target) {
        // MouseMove accepts only a target of the other kind than the source, so a drag in either
        // direction yields one position and one note here.
        const CDrumField& position = source->kind == CDrumField::Position ? *source : *target;
        const CDrumField& note = source->kind == CDrumField::Note ? *source : *target;
        const CDrumStaticModel::SLine line = CDrumStaticModel::FindLinkPoints(position, note);
        painter.drawLine(line.x1, line.y1, line.x2, line.y2);
    }
}

QImage CDrumStatic::Render() const {
    QImage image(CDrumStaticModel::kWidth, CDrumStaticModel::kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void CDrumStatic::paintEvent(QPaintEvent*) {
    // Drawn off screen in one piece, so the picture does not flicker while a drag redraws it.
    const QImage picture = Render();
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}

// Runs after the model has changed, so a receiver of Changed() already finds the new links.
// update() only queues the paint, and several requests can merge into one.
void CDrumStatic::Apply(bool redraw, bool notify) {
    if (redraw)
        update();
    if (notify)
        emit Changed();
}

void CDrumStatic::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // Buttons other than left and right leave this at its defaults, which ask for nothing.
    CDrumStaticModel::SResult result;
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        result = m_model.LButtonDown(point.x(), point.y(), shift);
    } else if (event->button() == Qt::RightButton) {
        result = m_model.RButtonDown(point.x(), point.y());
    }
    Apply(result.redraw, result.notify);
}

void CDrumStatic::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const CDrumStaticModel::SResult result =
        m_model.MouseMove(point.x(), point.y(), event->buttons().testFlag(Qt::LeftButton),
                          event->modifiers().testFlag(Qt::ShiftModifier));
    Apply(result.redraw, result.notify);
}

// Only the left button ends a drag; the right button does its work on the press.
void CDrumStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const CDrumStaticModel::SResult result = m_model.LButtonUp();
    Apply(result.redraw, result.notify);
}

// Losing the focus drops a drag without linking anything and stops the sound.
void CDrumStatic::focusOutEvent(QFocusEvent* event) {
    const CDrumStaticModel::SResult result = m_model.KillFocus();
    Apply(result.redraw, result.notify);
    QWidget::focusOutEvent(event);
}
