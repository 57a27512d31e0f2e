/*
 * Draws centred label text over an optional brush and turns a left press and release inside the
 * label into Clicked.
 */
#include "ui/playback/kit/MCStatic.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>

CMCStatic::CMCStatic(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

// The label keeps the pointer and reads it at each paint, so the brush must stay alive until
// another, or null for no fill, is set.
void CMCStatic::SetBackgroundBrush(const QBrush* brush) {
    m_brush = brush;
    update();
}

void CMCStatic::paintEvent(QPaintEvent* event) {
    if (m_brush != nullptr) {
        QPainter painter(this);
        painter.fillRect(rect(), *m_brush);
    }
    QLabel::paintEvent(event);
}

void CMCStatic::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    m_pressed = event->button() == Qt::LeftButton;
}

// A click is a left press and its release over the box.
void CMCStatic::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit Clicked();
}
