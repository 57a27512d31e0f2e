/*
 * Draws a slider from pictures and turns mouse input into scroll codes sent through Scrolled.
 * Range and position live in a hidden QScrollBar, the thumb's rectangle in pixels here;
 * PosFromCoord and CoordFromPos convert between them. A press on the thumb starts a drag, while a
 * press beside it sends a line step and starts the repetition, which relies on the listener to
 * move the thumb with SetPos. Create or ReplaceScrollBar has to come before SetBitmaps, because
 * the orientation decides which thumb edges the pictures set.
 */
#include "ui/playback/kit/MCScrollBar.h"

#include <QBrush>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/playback/kit/MCBitmapCache.h"

namespace {

// And followed by Or draws a masked picture: white mask pixels keep the background and black ones
// clear it, then the picture is merged into the cleared places.
enum class ERop { Copy, And, Or };

// Copies source (its whole size) onto target of destination with a raster operation, stretched
// nearest-neighbour when the sizes differ.
void Blit(QImage& destination, const SKitRect& target, const QImage& source, int sourceWidth,
          int sourceHeight, ERop rop) {
    // Also keeps the divisions by the target's size below from dividing by zero.
    if (target.Width() <= 0 || target.Height() <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // The stated size sets the scale, the image's real size limits the reading, so a mask smaller
    // than its picture is not read past its end.
    const int width = std::min(sourceWidth, source.width());
    const int height = std::min(sourceHeight, source.height());
    if (width <= 0 || height <= 0)
        return;
    // Only the loop is clipped to the destination; the scale still counts from the target's own
    // edge, so a partly hidden picture is not shifted.
    for (int y = std::max(0, target.top); y < std::min(destination.height(), target.bottom); ++y) {
        const int sy = std::min(height - 1, int(int64_t(y - target.top) * sourceHeight / target.Height()));
        const QRgb* sourceLine = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        QRgb* line = reinterpret_cast<QRgb*>(destination.scanLine(y));
        for (int x = std::max(0, target.left); x < std::min(destination.width(), target.right); ++x) {
            // Nearest source column: a 20 pixel picture on a 100 pixel target takes column 57 * 20
            // / 100 = 11 for offset 57.
            const int sx = std::min(width - 1, int(int64_t(x - target.left) * sourceWidth / target.Width()));
            // Full alpha keeps And from clearing the destination's alpha byte.
            const QRgb pixel = sourceLine[sx] | 0xFF000000u;
            switch (rop) {
            case ERop::Copy:
                line[x] = pixel;
                break;
            case ERop::And:
                line[x] &= pixel;
                break;
            case ERop::Or:
                line[x] |= pixel;
                break;
            }
        }
    }
}

// Only ever clears ok, so one flag can collect the result of several loads. The image is not
// copied and has to outlive its use by the slider.
const QImage* Load(uint32_t id, bool& ok, QSize* size = nullptr) {
    const QImage* image = CMCBitmapCache::GetBitmap(id, size);
    if (image == nullptr)
        ok = false;
    return image;
}

} // namespace

CMCScrollBar::CMCScrollBar(QWidget* parent) : QWidget(parent) {
    // The repetition tests the pointer against this widget's rectangle.
    SetRepetitionOwner(this);
    // Paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CMCScrollBar::~CMCScrollBar() {
    // The timer must stop while OnRepeat can still be called on a complete slider.
    Stop();
    // The weak pointer is null if the parent already deleted the store, and deleting null does
    // nothing.
    if (m_ownsStore)
        delete m_store.data();
}

bool CMCScrollBar::Create(uint32_t style, const QRect& rect, QWidget* parent, int id) {
    if (parent == nullptr)
        return false;
    // The client size is known before the geometry is set, so the resize that follows moves no travel.
    m_client = {0, 0, rect.width(), rect.height()};
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    m_horizontal = (style & SBS_VERT) == 0;
    // Only the extent across the track is known here; the edges along it come from SetBitmaps.
    if (m_horizontal) {
        m_thumb.top = 0;
        m_thumb.bottom = rect.height();
    } else {
        m_thumb.left = 0;
        m_thumb.right = rect.width();
    }
    // A second Create replaces a store made here, while a bar taken over earlier belongs to its
    // parent and is just let go.
    if (m_ownsStore)
        delete m_store.data();
    m_store = new QScrollBar(m_horizontal ? Qt::Horizontal : Qt::Vertical, parent);
    m_store->setObjectName(QString::number(id * 2));
    m_store->setGeometry(rect);
    // A new QScrollBar has a range of its own; 0 to 0 holds until SetRange is called.
    m_store->setRange(0, 0);
    m_store->hide();
    m_ownsStore = true;
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

// All checks come before the first change, so a refused bar keeps its name, place and visibility.
// The object name has to be a whole number.
bool CMCScrollBar::ReplaceScrollBar(QScrollBar* bar) {
    if (bar == nullptr || bar->parentWidget() == nullptr)
        return false;
    bool idOk = false;
    const int id = bar->objectName().toInt(&idOk);
    if (!idOk)
        return false;
    const QRect rect = bar->geometry();
    bar->setObjectName(QString::number(id * 2));
    m_client = {0, 0, rect.width(), rect.height()};
    setParent(bar->parentWidget());
    setObjectName(QString::number(id));
    setGeometry(rect);
    m_horizontal = bar->orientation() == Qt::Horizontal;
    if (m_horizontal) {
        m_thumb.top = 0;
        m_thumb.bottom = rect.height();
    } else {
        m_thumb.left = 0;
        m_thumb.right = rect.width();
    }
    if (m_ownsStore)
        delete m_store.data();
    // The bar keeps its range and value. Its signals are not connected, so a value set directly on
    // it moves the thumb only at the next SetPos.
    m_store = bar;
    m_ownsStore = false;
    bar->hide();
    show();
    return true;
}

// A picture that fails to load stays null and is left out by Paint, while the others are still
// used. The thumb returns to the start of the travel whatever the store's position is.
bool CMCScrollBar::SetBitmaps(uint32_t track, uint32_t thumb, int left, int top, int right, int bottom,
                              uint32_t trackMask, uint32_t thumbMask, uint32_t disabledTrack,
                              uint32_t disabledThumb) {
    bool ok = true;
    QSize trackSize;
    QSize thumbSize;
    m_track = Load(track, ok, &trackSize);
    m_trackWidth = trackSize.width();
    m_trackHeight = trackSize.height();
    m_thumbImage = Load(thumb, ok, &thumbSize);
    m_trackMask = trackMask != 0 ? Load(trackMask, ok) : nullptr;
    m_thumbMask = thumbMask != 0 ? Load(thumbMask, ok) : nullptr;
    m_disabledTrack = disabledTrack != 0 ? Load(disabledTrack, ok) : nullptr;
    m_disabledThumb = disabledThumb != 0 ? Load(disabledThumb, ok) : nullptr;
    m_travel = {left, top, right, bottom};
    m_thumbHome = {left, top, left + thumbSize.width(), top + thumbSize.height()};
    // The edges across the track keep the slider's full extent, so the thumb's picture is
    // stretched that way.
    if (m_horizontal) {
        m_thumb.left = m_thumbHome.left;
        m_thumb.right = m_thumbHome.right;
    } else {
        m_thumb.top = m_thumbHome.top;
        m_thumb.bottom = m_thumbHome.bottom;
    }
    update();
    return ok;
}

void CMCScrollBar::SetBackgroundBrush(const QBrush* brush) {
    // The pointer is read at each paint, so the brush has to live as long as it is set; null
    // brings the colour back.
    m_backgroundBrush = brush;
    update();
}

void CMCScrollBar::SetBackgroundColor(const QColor& colour) {
    // An invalid colour makes Paint use the palette's window colour.
    m_backgroundColour = colour;
    update();
}

int CMCScrollBar::Leading() const {
    return m_horizontal ? m_thumb.left : m_thumb.top;
}

// Taken from the home rectangle, which moving the thumb does not alter.
int CMCScrollBar::ThumbSize() const {
    return m_horizontal ? m_thumbHome.Width() : m_thumbHome.Height();
}

void CMCScrollBar::SetLeading(int leading) {
    if (m_horizontal) {
        m_thumb.left = leading;
        m_thumb.right = leading + ThumbSize();
    } else {
        m_thumb.top = leading;
        m_thumb.bottom = leading + ThumbSize();
    }
}

// The store limits pos to its range, and the thumb follows the limited value. Scrolled is not
// emitted, so a listener can call this from its slot without a loop.
int CMCScrollBar::SetPos(int pos, bool redraw) {
    if (m_store == nullptr)
        return 0;
    const int previous = m_store->value();
    m_store->setValue(pos);
    SetLeading(CoordFromPos());
    if (redraw)
        repaint();
    return previous;
}

int CMCScrollBar::GetPos() const {
    return m_store != nullptr ? m_store->value() : 0;
}

// Without a store the arguments stay as they are, so callers set them beforehand.
void CMCScrollBar::GetRange(int& min, int& max) const {
    if (m_store == nullptr)
        return;
    min = m_store->minimum();
    max = m_store->maximum();
}

// Leaves the thumb where it is; a SetPos afterwards places it for the new range.
void CMCScrollBar::SetRange(int min, int max, bool redraw) {
    if (m_store == nullptr)
        return;
    m_store->setRange(min, max);
    if (redraw)
        update();
}

bool CMCScrollBar::GetScrollInfo(SScrollInfo& info, uint32_t mask) const {
    if (m_store == nullptr)
        return false;
    info.fMask = mask;
    if (mask & SIF_RANGE) {
        info.nMin = m_store->minimum();
        info.nMax = m_store->maximum();
    }
    // The thumb's size comes from its picture, so there is no page size to report.
    if (mask & SIF_PAGE)
        info.nPage = 0;
    if (mask & SIF_POS)
        info.nPos = m_store->value();
    if (mask & SIF_TRACKPOS)
        info.nTrackPos = m_trackPos;
    return true;
}

int CMCScrollBar::GetTrackPos() const {
    SScrollInfo info;
    GetScrollInfo(info, SIF_ALL);
    return info.nTrackPos;
}

// Rounds to the nearest position. With a travel of 0 to 126, a thumb of 20 and a range of 0 to 11
// the leading edge runs from 0 to 106: coordinate 48 gives 48 * 11 / 106 + 0.5 = 5.48, so position
// 5.
int CMCScrollBar::PosFromCoord(int coord) const {
    int min = 0;
    int max = 0;
    GetRange(min, max);
    const int minC = m_horizontal ? m_travel.left : m_travel.top;
    const int maxLead = (m_horizontal ? m_travel.right : m_travel.bottom) - ThumbSize();
    if (max <= min)
        return std::clamp(0, std::min(min, max), std::max(min, max));
    // A travel no longer than the thumb leaves one place: the start of the range.
    if (maxLead <= minC)
        return min;
    // The 64-bit difference cannot overflow for a very wide range. The floor below matters for
    // negative positions: -3.2 has to become -4, where a plain cast gives -3.
    const double pos = min + double(coord - minC) * double(int64_t(max) - min) / double(maxLead - minC) + 0.5;
    return int(std::clamp(std::floor(pos), double(min), double(max)));
}

// The inverse of PosFromCoord: in its example position 5 gives 106 * 5 / 11 + 0.5 = 48.68, so
// coordinate 48. An empty range puts the thumb in the middle, at 53.
int CMCScrollBar::CoordFromPos() const {
    int min = 0;
    int max = 0;
    GetRange(min, max);
    const int pos = GetPos();
    const int minC = m_horizontal ? m_travel.left : m_travel.top;
    // Never below minC, since std::clamp needs ordered bounds even when the thumb is longer than
    // the travel.
    const int maxLead = std::max(minC, (m_horizontal ? m_travel.right : m_travel.bottom) - ThumbSize());
    if (max <= min)
        return minC + (maxLead - minC) / 2;
    const double coord =
        minC +
        std::floor(double(maxLead - minC) * double(int64_t(pos) - min) / double(int64_t(max) - min) + 0.5);
    return int(std::clamp(coord, double(minC), double(maxLead)));
}

void CMCScrollBar::MoveThumbTo(const QPoint& point) {
    const int minC = m_horizontal ? m_travel.left : m_travel.top;
    const int maxLead = std::max(minC, (m_horizontal ? m_travel.right : m_travel.bottom) - ThumbSize());
    // The offset keeps the grabbed spot under the pointer: gripped 7 pixels in, a pointer at 60
    // puts the leading edge at 53.
    const int leading = (m_horizontal ? point.x() : point.y()) - m_dragOffset;
    SetLeading(std::clamp(leading, minC, maxLead));
}

void CMCScrollBar::Notify(int code, int pos) {
    emit Scrolled(code, pos);
}

// The side is the one chosen at the press. Once the thumb reaches the pointer the ticks go on
// without steps, and stepping resumes if the pointer moves further out on that side.
void CMCScrollBar::OnRepeat() {
    const int coord = m_horizontal ? m_pointer.x() : m_pointer.y();
    if (m_sideBefore) {
        if (coord < Leading())
            Notify(SB_LINEUP, 0);
    } else {
        const int trailing = m_horizontal ? m_thumb.right : m_thumb.bottom;
        if (coord > trailing)
            Notify(SB_LINEDOWN, 0);
    }
}

void CMCScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_pointer = point;
    if (m_thumb.Contains(point.x(), point.y())) {
        int min = 0;
        int max = 0;
        GetRange(min, max);
        // One below the range, so that the first move always reports.
        m_trackPos = min - 1;
        m_dragging = true;
        m_dragOffset = m_horizontal ? point.x() - m_thumb.left : point.y() - m_thumb.top;
        return;
    }
    // Started before the notice, so a listener that disables the slider in its slot also ends the
    // repetition.
    Start();
    const bool before = m_horizontal ? point.x() < m_thumb.left : point.y() < m_thumb.top;
    m_sideBefore = before;
    Notify(before ? SB_LINEUP : SB_LINEDOWN, 0);
}

void CMCScrollBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_pointer = point;
    // Comes before the drag test because the repetition needs the pointer too.
    TrackPointer(event->buttons(), point);
    if (!(event->buttons() & Qt::LeftButton) || !m_dragging)
        return;
    const SKitRect before = m_thumb;
    MoveThumbTo(point);
    const int pos = PosFromCoord(Leading());
    if (!(before == m_thumb))
        repaint();
    // Several pixels share one position, so a listener hears only of changes. The store is updated
    // after the notice: inside the slot GetPos still gives the old position.
    if (pos != m_trackPos) {
        m_trackPos = pos;
        Notify(SB_THUMBTRACK, pos);
        if (m_store != nullptr)
            m_store->setValue(pos);
    }
}

void CMCScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_pointer = point;
    Stop();
    if (!m_dragging)
        return;
    // Cleared before the notice, so the listener finds the drag finished.
    m_dragging = false;
    MoveThumbTo(point);
    // The store's position is left to the parent, which answers with SetPos.
    Notify(SB_THUMBPOSITION, PosFromCoord(Leading()));
}

// The release may go elsewhere once the window is inactive, so the repetition ends here. The base
// call must stay, as it hands events to the other handlers.
bool CMCScrollBar::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate)
        StopOnDeactivate(true);
    return QWidget::event(event);
}

// A disabled widget gets no mouse release, so both the repetition and a drag are ended here.
void CMCScrollBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        Stop();
        m_dragging = false;
    }
    QWidget::changeEvent(event);
}

void CMCScrollBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    // The travel's far end follows the size; the thumb spans the cross extent again.
    m_travel.right += cx - m_client.Width();
    // The margin at the far end is kept: a travel of 10 to 90 in 100 pixels becomes 10 to 116 in
    // 126. This needs the old m_client, which is replaced afterwards.
    m_travel.bottom += cy - m_client.Height();
    m_client = {0, 0, cx, cy};
    if (m_horizontal) {
        m_thumb.top = 0;
        m_thumb.bottom = cy;
    } else {
        m_thumb.left = 0;
        m_thumb.right = cx;
    }
}

// Builds the picture from back to front in one buffer and draws it in a single step, so no
// half-drawn state shows. A disabled slider falls back to the normal picture where it has no
// disabled one.
void CMCScrollBar::Paint(QPainter& painter) {
    const QImage* track = m_track;
    const QImage* thumb = m_thumbImage;
    if (!isEnabled()) {
        if (m_disabledTrack != nullptr)
            track = m_disabledTrack;
        if (m_disabledThumb != nullptr)
            thumb = m_disabledThumb;
    }
    // At least one pixel each way, because an empty QImage cannot be painted on.
    QImage buffer(std::max(1, m_client.Width()), std::max(1, m_client.Height()), QImage::Format_RGB32);
    if (m_backgroundBrush != nullptr) {
        QPainter fill(&buffer);
        fill.fillRect(buffer.rect(), *m_backgroundBrush);
    } else {
        buffer.fill(m_backgroundColour.isValid() ? m_backgroundColour : palette().color(QPalette::Window));
    }
    if (track != nullptr) {
        if (m_trackMask != nullptr)
            Blit(buffer, m_client, *m_trackMask, m_trackWidth, m_trackHeight, ERop::And);
        Blit(buffer, m_client, *track, m_trackWidth, m_trackHeight,
             m_trackMask != nullptr ? ERop::Or : ERop::Copy);
    }
    if (thumb != nullptr) {
        if (m_thumbMask != nullptr)
            Blit(buffer, m_thumb, *m_thumbMask, m_thumbHome.Width(), m_thumbHome.Height(), ERop::And);
        // Drawn after the track, so the thumb lies on top. Without a mask it covers its whole
        // rectangle.
        Blit(buffer, m_thumb, *thumb, m_thumbHome.Width(), m_thumbHome.Height(),
             m_thumbMask != nullptr ? ERop::Or : ERop::Copy);
    }
    painter.drawImage(0, 0, buffer);
}

void CMCScrollBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}
