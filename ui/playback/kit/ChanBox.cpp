/*
 * Paints a flat box with a centred number and turns a full left click on it into a signal. Create,
 * SetColor and SetNumber store the brush, the text colour and the label text, and the setters
 * request a repaint. paintEvent draws from that state alone and does not call QLabel's painting,
 * so a label feature such as a pixmap would not show.
 */
#include "ui/playback/kit/ChanBox.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/playback/kit/ControlKit.h"

CChanBox::CChanBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

bool CChanBox::Create(int number, uint32_t colour, const QRect& rect, QWidget* parent, int id) {
    if (parent == nullptr)
        return false;
    SetColor(colour);
    setParent(parent);
    setGeometry(rect);
    setObjectName(QString::number(id));
    if (!m_fontMade) {
        QFont font(QStringLiteral("Arial"));
        // A height of 30 gives 20 pixels. Heights 0 and 1 divide to 0, which QFont does not accept
        // as a pixel size, hence the lower bound of 1.
        font.setPixelSize(std::max(1, rect.height() * 2 / 3));
        font.setWeight(QFont::Light);
        setFont(font);
        m_fontMade = true;
    }
    setText(QString());
    show();
    SetNumber(number);
    return true;
}

void CChanBox::SetColor(uint32_t colour) {
    const int red = int(colour & 0xFF);
    const int green = int((colour >> 8) & 0xFF);
    const int blue = int((colour >> 16) & 0xFF);
    // Green counts double: pure green gives 510 and black text, pure red gives 255 and white text.
    m_textColour = red + 2 * green + blue > 384 ? QColor(Qt::black) : QColor(Qt::white);
    m_brush = QBrush(QColor(red, green, blue));
    update();
}

void CChanBox::SetNumber(int number) {
    m_number = number;
    setText(number >= 0 ? QString::asprintf("%2d", number + 1) : QString());
    update();
}

void CChanBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
    painter.setPen(m_textColour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void CChanBox::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    // A press of another button clears the flag, so a left release after it is no click.
    m_pressed = event->button() == Qt::LeftButton;
}

// A click is a left press and its release over the box.
void CChanBox::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit Clicked();
}
