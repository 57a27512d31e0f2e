/*
 * Paints a preview of one style inside the frame. The setters only store their values and request
 * no repaint, so whoever changes the style also calls update(), as CTextStylesDlg::ShowModel does.
 * The collection is held by pointer and must outlive the painting.
 */
#include "ui/instruments/TextCtrl.h"

#include <QPainter>

#include "platform/qt/QtTextMeasurer.h"
#include "score/instruments/TextStyle.h"

CTextCtrl::CTextCtrl(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void CTextCtrl::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (m_styles == nullptr)
        return;
    const tagETextStyle& style = m_styles->GetAt(m_position);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.fillRect(area, Qt::white);
    painter.setClipRect(area);
    // The painter's own mapping of the stored font, so the preview shows what the score will show.
    painter.setFont(CQtTextMeasurer::MakeQFont(style.font));
    // The stored colour has red in its low byte and blue in its third.
    painter.setPen(
        QColor(int(style.colour & 0xFF), int((style.colour >> 8) & 0xFF), int((style.colour >> 16) & 0xFF)));
    painter.setBackgroundMode(Qt::TransparentMode);
    const std::string& text = m_sample.empty() ? style.GetName() : m_sample;
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
}
