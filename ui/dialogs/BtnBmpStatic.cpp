/*
 * Turns rectangles of one picture into buttons. The mouse and key handlers only change a few
 * indexes into the button list, with -1 for none, and ask for a repaint; painting then shows what
 * Render() makes of those indexes. The order in which buttons are added matters: the first match
 * wins in a search, and the low indexes are the note lengths that stay pressed. A click is
 * reported on release, not on press.
 */
#include "ui/dialogs/BtnBmpStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/dialogs/BitmapResources.h"

namespace {

const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
constexpr int kEdge = 2;

// A two-pixel frame: one colour on the top and left sides, another on the bottom and right.
void DrawEdges(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), kEdge), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), kEdge, rect.height()), topLeft);
    // QRect's bottom() is the last row inside: with top 0 and height 20 it is 19, so the strip
    // starts at 18 and covers 18 and 19.
    painter.fillRect(QRect(rect.left(), rect.bottom() - kEdge + 1, rect.width(), kEdge), bottomRight);
    painter.fillRect(QRect(rect.right() - kEdge + 1, rect.top(), kEdge, rect.height()), bottomRight);
}

} // namespace

CBtnBmpStatic::CBtnBmpStatic(QWidget* parent) : QWidget(parent) {
    setObjectName("picture");
    // Without tracking, Qt sends moves only while a mouse button is held, and nothing would light
    // up on hover.
    setMouseTracking(true);
}

void CBtnBmpStatic::AddButton(int left, int top, int right, int bottom, uint32_t command, int key, int ctrl) {
    m_buttons.push_back(CBtnData{left, top, right, bottom, command, key, ctrl});
}

bool CBtnBmpStatic::SetBitmap(int bitmapId) {
    QPixmap picture = LoadBitmapResource(bitmapId);
    if (picture.isNull())
        return false;
    m_picture = picture;
    update();
    return true;
}

QRect CBtnBmpStatic::ButtonRect(int index) const {
    const CBtnData& button = m_buttons[size_t(index)];
    // QRect wants a width, so the excluded right edge needs no correction: left 10 and right 30
    // cover pixels 10 to 29, just as HitTest() does.
    return QRect(button.left, button.top, button.right - button.left, button.bottom - button.top);
}

int CBtnBmpStatic::HitTest(const QPoint& point) const {
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const CBtnData& button = m_buttons[i];
        if (point.x() >= button.left && point.x() < button.right && point.y() >= button.top &&
            point.y() < button.bottom)
            return int(i);
    }
    return -1;
}

void CBtnBmpStatic::HighlightKey(int key, int ctrl, bool down) {
    // Going up, the key and Ctrl state are not compared: the release of any key puts the light
    // out.
    if (!down) {
        if (m_key != -1) {
            m_key = -1;
            update();
        }
        return;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].key != key || m_buttons[i].ctrl != ctrl)
            continue;
        m_key = int(i);
        // The key takes over from a held mouse button, whose later release then finds nothing
        // pressed and reports no click.
        m_pressed = -1;
        m_pressedLook = true;
        if (m_key <= kLastNoteLength)
            m_current = m_key;
        update();
        return;
    }
}

// ---- Mouse

void CBtnBmpStatic::Press(const QPoint& point) {
    const int index = HitTest(point);
    if (index == -1 || index == m_pressed)
        return;
    m_captured = true;
    m_pressed = index;
    m_pressedLook = true;
    if (index <= kLastNoteLength)
        m_current = index;
    update();
}

void CBtnBmpStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Press(event->position().toPoint());
}

// Qt delivers the second press of a quick pair as a double click, so it is handled as a press and
// its release can report again.
void CBtnBmpStatic::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Press(event->position().toPoint());
}

void CBtnBmpStatic::HoverAt(int index) {
    if (index != m_hover) {
        m_hover = index;
        update();
    }
    // The control keeps the mouse while it is over a button, so it sees the pointer leave.
    m_captured = index != -1;
}

void CBtnBmpStatic::mouseMoveEvent(QMouseEvent* event) {
    const int index = HitTest(event->position().toPoint());
    if ((event->buttons() & Qt::LeftButton) && m_pressed != -1) {
        // Held: the pressed look only while the pointer is over the pressed button.
        const bool look = index == m_pressed;
        if (look != m_pressedLook) {
            m_pressedLook = look;
            update();
        }
        return;
    }
    HoverAt(index);
}

void CBtnBmpStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int index = HitTest(event->position().toPoint());
    const int pressed = m_pressed;
    m_hover = index;
    if (pressed != -1) {
        // Cleared before the signal goes out, so a receiver already finds the button up.
        m_pressed = -1;
        m_captured = false;
        update();
    }
    // Only a release over the button that was pressed is a click: a drag to another button reports nothing.
    if (pressed != -1 && index == pressed)
        emit Notify(1088, m_buttons[size_t(pressed)].command);
}

void CBtnBmpStatic::leaveEvent(QEvent*) {
    // While a button is held, Qt keeps sending moves from outside the control, and the release
    // settles the state.
    if (m_pressed == -1)
        HoverAt(-1);
}

// ---- Drawing

void CBtnBmpStatic::DrawRaised(QPainter& painter, int index) const {
    DrawEdges(painter, ButtonRect(index), kLight, kShadow);
}

void CBtnBmpStatic::DrawPressed(QPainter& painter, int index) const {
    const QRect rect = ButtonRect(index);
    // The button's own part of the picture, one pixel right and down, kept inside the button.
    painter.save();
    // The shifted copy would otherwise spill one pixel over the right and bottom edges into the
    // neighbouring picture.
    painter.setClipRect(rect);
    painter.drawPixmap(rect.translated(1, 1), m_picture, rect);
    painter.restore();
    DrawEdges(painter, rect, kShadow, kLight);
}

QImage CBtnBmpStatic::Render() const {
    // Drawn into a buffer of the picture's size, then shown in one piece.
    QImage buffer(m_picture.size(), QImage::Format_RGB32);
    buffer.fill(palette().color(QPalette::Window));
    QPainter painter(&buffer);
    painter.drawPixmap(0, 0, m_picture);
    painter.setClipRect(buffer.rect());
    // A lit key comes before the mouse; a held button the pointer has left is drawn raised. The
    // current button is drawn last, so its pressed look covers any other.
    const int held = m_key != -1 ? m_key : m_pressed;
    if (held != -1) {
        if (m_pressedLook)
            DrawPressed(painter, held);
        else
            DrawRaised(painter, held);
    }
    if (m_hover != -1 && m_hover != held)
        DrawRaised(painter, m_hover);
    // The current index starts at 10 whatever buttons were added, hence the check against their
    // number.
    if (m_current != -1 && m_current < int(m_buttons.size()))
        DrawPressed(painter, m_current);
    return buffer;
}

void CBtnBmpStatic::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}
