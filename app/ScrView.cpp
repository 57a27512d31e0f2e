/*
 * Scrolls a document that may be larger than its window, below and to the right of optional ruler
 * strips. The position is stored in bar units, and multiplying it by the scale of that axis gives
 * document pixels. SetScrollSizes derives range, page and scale from the document and window sizes
 * and has to run before a bar is enabled. Bar actions, the wheel and ScrollTo all end in OnScroll,
 * which turns a scroll code into a target; OnScrollBy then limits the move, stores it, updates the
 * bars and reports the shift through OnContentsScrolled.
 */
#include "app/ScrView.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "platform/Arithmetic.h"
#include "platform/DrawContext.h"

namespace {
// Bars of classic scroll bars hold 16-bit positions; ranges beyond this are scaled down.
constexpr int32_t kMaxBarRange = 32760;
} // namespace

CScrView::CScrView(QWidget* parent) : CView(parent) {
    for (int bar = 0; bar < 2; ++bar) {
        m_bars[bar] = new QScrollBar(bar == kHorz ? Qt::Horizontal : Qt::Vertical, this);
        m_bars[bar]->setEnabled(false);
        m_bars[bar]->setRange(0, 0);
        // Only user actions are connected, so values set by the view itself do not come back as
        // scroll requests.
        connect(m_bars[bar], &QScrollBar::actionTriggered, this,
                [this, bar](int action) { OnBarAction(bar, action); });
    }
    // Without tracking, Qt reports moves only while a button is down, and the pointer position
    // replayed after a wheel turn would be stale.
    setMouseTracking(true);
}

CScrView::~CScrView() = default;

// Room for the bar is taken off even while the bar is disabled, so the client size does not depend
// on whether the document fits.
int32_t CScrView::GetClientWidth() const {
    return std::max(0, width() - m_bars[kVert]->sizeHint().width());
}

int32_t CScrView::GetClientHeight() const {
    return std::max(0, height() - m_bars[kHorz]->sizeHint().height());
}

// Only stores the strips; the scroll ranges take them into account at the next SetScrollSizes.
void CScrView::SetRulerStrips(int32_t top, int32_t left) {
    m_topStrip = std::max(0, top);
    m_leftStrip = std::max(0, left);
}

void CScrView::SetScrollSizes(int32_t width, int32_t height, int32_t lineX, int32_t lineY) {
    const int32_t client[2] = {std::max(0, GetClientWidth() - m_leftStrip),
                               std::max(0, GetClientHeight() - m_topStrip)};
    // Taken in document pixels before the scales change, since the stored bar position means
    // something else under a new scale.
    const int64_t oldPos[2] = {int64_t(m_barPos[kHorz]) * m_scale[kHorz],
                               int64_t(m_barPos[kVert]) * m_scale[kVert]};
    m_docWidth = width;
    m_docHeight = height;
    m_line[kHorz] = lineX;
    m_line[kVert] = lineY;
    const int32_t size[2] = {width, height};
    for (int bar = 0; bar < 2; ++bar) {
        m_range[bar] = std::max(0, ClampToInt32(int64_t(size[bar]) - client[bar]));
        m_page[bar] = client[bar];
        // Example: a width of 100000 in a client of 1000 gives a range of 99000, hence scale 99000
        // / 32760 + 1 = 4, bar maximum 25000 and bar page 250.
        m_scale[bar] = m_range[bar] > kMaxBarRange ? m_range[bar] / kMaxBarRange + 1 : 1;
        m_barRange[bar] = m_range[bar] / m_scale[bar];
        if (m_barRange[bar] > 0) {
            m_barEnabled[bar] = true;
            m_barMax[bar] = size[bar] / m_scale[bar];
            m_barPage[bar] = client[bar] / m_scale[bar];
        } else {
            m_barEnabled[bar] = false;
            m_barPos[bar] = 0;
            m_barMax[bar] = 0;
            m_barPage[bar] = 0;
        }
    }
    // The bars are set here because OnScroll leaves them untouched when the position turns out not
    // to change.
    ApplyBars();
    // Back to the old position in document pixels, whatever the new scales are.
    CScrView::OnScroll(0xFF05u, ClampToInt32(oldPos[kHorz]) / m_scale[kHorz], true);
    CScrView::OnScroll(0x05FFu, ClampToInt32(oldPos[kVert]) / m_scale[kVert], true);
}

void CScrView::GetScrollPosition(int32_t& x, int32_t& y) const {
    x = ClampToInt32(int64_t(m_barPos[kHorz]) * m_scale[kHorz]);
    y = ClampToInt32(int64_t(m_barPos[kVert]) * m_scale[kVert]);
}

void CScrView::ScrollTo(int32_t x, int32_t y) {
    ScrollHorz(5, x);
    ScrollVert(5, y);
}

void CScrView::ScrollHorz(int code, int32_t position) {
    // The position comes in document pixels and is divided into bar units, whereas OnHScroll
    // passes on a position already in bar units. It matters only for code 5.
    OnScroll(0xFF00u | uint32_t(code & 0xFF), position / m_scale[kHorz], true);
}

void CScrView::ScrollVert(int code, int32_t position) {
    OnScroll((uint32_t(code & 0xFF) << 8) | 0xFFu, position / m_scale[kVert], true);
}

int32_t CScrView::GetScaledScrollPos(int bar) const {
    return ClampToInt32(int64_t(m_barPos[bar]) * m_scale[bar]);
}

void CScrView::GetScaledScrollRange(int bar, int32_t& minimum, int32_t& maximum) const {
    minimum = 0;
    // This is the full extent of the document, not the furthest position that can be reached,
    // which is a page less.
    maximum = ClampToInt32(int64_t(m_barMax[bar]) * m_scale[bar]);
}

int32_t CScrView::GetScrollLimit(int bar) const {
    if (!m_barEnabled[bar])
        return 0;
    // The highest position in bar units. With maximum 25000 and page 250 it is 24751.
    return std::max(0, m_barMax[bar] - m_barPage[bar] + 1);
}

int32_t CScrView::GetMaxScrollPos(int bar) const {
    return ClampToInt32(int64_t(m_barMax[bar] - m_barPage[bar] + 1) * m_scale[bar]);
}

// The low byte of the code word is the horizontal code and the next byte the vertical one; 0xFF
// matches no case and leaves its axis alone. Codes 0 and 1 step by a line, 2 and 3 by a page, 5
// goes to the given position, 6 to the start and 7 to the end.
bool CScrView::OnScroll(uint32_t codeWord, int32_t position, bool doScroll) {
    const int64_t oldX = int64_t(m_barPos[kHorz]) * m_scale[kHorz];
    const int64_t oldY = int64_t(m_barPos[kVert]) * m_scale[kVert];
    auto step = [](int code, int64_t current, int32_t scale, int32_t line, int32_t page, int32_t position) {
        switch (code) {
        case 0:
            return current - int64_t(scale) * line;
        case 1:
            return current + int64_t(scale) * line;
        case 2:
            return current - int64_t(scale) * page;
        case 3:
            return current + int64_t(scale) * page;
        case 5:
            return int64_t(scale) * position;
        case 6:
            return int64_t(0);
        case 7:
            // Deliberately past any end; OnScrollBy brings it back to the limit.
            return int64_t(std::numeric_limits<int32_t>::max());
        default:
            return current;
        }
    };
    const int64_t x =
        step(int(codeWord & 0xFF), oldX, m_scale[kHorz], m_line[kHorz], m_page[kHorz], position);
    int64_t y = oldY;
    // Words above 0x7FF move horizontally only: 0xFF05 sets the horizontal position, while 0x05FF
    // sets the vertical one.
    if (codeWord <= 0x7FF)
        y = step(int((codeWord >> 8) & 0xFF), oldY, m_scale[kVert], m_line[kVert], m_page[kVert], position);
    return OnScrollBy(ClampToInt32(x - oldX), ClampToInt32(y - oldY), doScroll);
}

// Takes distances in document pixels and returns whether the position would change. With doScroll
// false it only answers that question and stores nothing.
bool CScrView::OnScrollBy(int32_t dx, int32_t dy, bool doScroll) {
    if (!m_barEnabled[kVert])
        dy = 0;
    if (!m_barEnabled[kHorz])
        dx = 0;
    const int64_t old[2] = {int64_t(m_barPos[kHorz]) * m_scale[kHorz],
                            int64_t(m_barPos[kVert]) * m_scale[kVert]};
    const int32_t delta[2] = {dx, dy};
    int64_t now[2];
    for (int bar = 0; bar < 2; ++bar)
        now[bar] = std::clamp<int64_t>(old[bar] + delta[bar], 0, int64_t(GetScrollLimit(bar)) * m_scale[bar]);
    if (now[0] == old[0] && now[1] == old[1])
        return false;
    if (!doScroll)
        return true;
    for (int bar = 0; bar < 2; ++bar)
        if (now[bar] != old[bar])
            m_barPos[bar] = int32_t(now[bar] / m_scale[bar]);
    ApplyBars();
    // The contents move against the scroll direction, so scrolling down by 30 pixels reports a dy
    // of -30.
    OnContentsScrolled(ClampToInt32(old[0] - now[0]), ClampToInt32(old[1] - now[1]));
    return true;
}

void CScrView::OnHScroll(int code, int32_t position) {
    OnScroll(0xFF00u | uint32_t(code & 0xFF), position, true);
}

void CScrView::OnVScroll(int code, int32_t position) {
    OnScroll((uint32_t(code & 0xFF) << 8) | 0xFFu, position, true);
}

void CScrView::OnPrepareDC(IDrawContext& dc) {
    // A printed page ignores the scroll position and is shifted by the strips alone. On screen, a
    // strip of 20 and a scroll of 300 put the origin at -280.
    if (dc.IsPrinting()) {
        dc.SetViewportOrigin({m_leftStrip, m_topStrip});
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    GetScrollPosition(x, y);
    dc.SetViewportOrigin({ClampToInt32(int64_t(m_leftStrip) - x), ClampToInt32(int64_t(m_topStrip) - y)});
}

void CScrView::OnMouseWheel(bool ctrl, int delta) {
    if (ctrl) {
        if (delta >= 1)
            ZoomIn();
        else
            ZoomOut();
    } else {
        // The high byte selects line up (0) or line down (1). One event moves one line, however
        // large the delta.
        OnScroll(delta >= 1 ? 0x00FFu : 0x01FFu, 0, true);
    }
    // Hover feedback follows the new content: the last pointer position is handed in again.
    QTimer::singleShot(0, this, [this] { OnMouseMove(0, m_lastMouseX, m_lastMouseY); });
}

void CScrView::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    (void)flags;
    m_lastMouseX = x;
    m_lastMouseY = y;
}

void CScrView::OnContentsScrolled(int32_t dx, int32_t dy) {
    (void)dx;
    (void)dy;
    // The distances are unused here: the whole view is repainted.
    update();
}

void CScrView::ApplyBars() {
    for (int bar = 0; bar < 2; ++bar) {
        QScrollBar* scrollBar = m_bars[bar];
        const QSignalBlocker blocker(scrollBar);
        // The range goes in before the value, because Qt confines a value to the range the bar has
        // at that moment.
        scrollBar->setRange(0, GetScrollLimit(bar));
        scrollBar->setPageStep(std::max(1, m_barPage[bar]));
        scrollBar->setSingleStep(std::max(1, m_line[bar] / m_scale[bar]));
        scrollBar->setValue(m_barPos[bar]);
        scrollBar->setEnabled(m_barEnabled[bar]);
    }
}

void CScrView::OnBarAction(int bar, int action) {
    // Actions without a case keep this code, which moves nothing.
    int code = 0xFF;
    int32_t position = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = 0;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = 2;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = 3;
        break;
    case QAbstractSlider::SliderMove:
        code = 5;
        // Qt has already moved the slider position when this signal arrives, but not yet the
        // value, so the slider position is the one to read.
        position = m_bars[bar]->sliderPosition();
        break;
    case QAbstractSlider::SliderToMinimum:
        code = 6;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = 7;
        break;
    default:
        break;
    }
    if (bar == kHorz)
        OnHScroll(code, position);
    else
        OnVScroll(code, position);
    // The bar shows the position the view took, not the one the bar computed on its own.
    m_bars[bar]->setSliderPosition(m_barPos[bar]);
}

void CScrView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    const int32_t barWidth = m_bars[kVert]->sizeHint().width();
    const int32_t barHeight = m_bars[kHorz]->sizeHint().height();
    m_bars[kHorz]->setGeometry(0, height() - barHeight, std::max(0, width() - barWidth), barHeight);
    m_bars[kVert]->setGeometry(width() - barWidth, 0, barWidth, std::max(0, height() - barHeight));
    // The document size is unchanged, but the client area is not, so ranges and pages are worked
    // out again and the position is limited to them.
    SetScrollSizes(m_docWidth, m_docHeight, m_line[kHorz], m_line[kVert]);
}

void CScrView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal turn is left unhandled so that Qt can offer it to the parent widget.
    if (delta == 0) {
        event->ignore();
        return;
    }
    OnMouseWheel((event->modifiers() & Qt::ControlModifier) != 0, delta);
    event->accept();
}

void CScrView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    OnMouseMove(uint32_t(event->buttons()), point.x(), point.y());
}
