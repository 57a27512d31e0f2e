#include "ui/playback/kit/MCStatic.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>

CMCStatic::CMCStatic(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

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
    if (event->button() == Qt::LeftButton)
        emit Clicked();
}
