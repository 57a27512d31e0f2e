/*
 * Draws one ruler strip and handles the dragging of its markers, with positions stored in page
 * units and converted to pixels only when they are needed. Every conversion fetches scroll, page
 * origin and zoom from the owner through ReadView, so no view state is cached here and a zoom or
 * scroll change needs only a repaint. A drag runs HitTest, then Drag for each movement, then Drop;
 * they share m_draggedId, in which 0 means no drag. Painting goes through Draw, which works in one
 * frame for both orientations and leaves the labels and ticks to DrawScale and the markers to
 * DrawMarker.
 */
#include "ui/score/RulerBar.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Where the scale's labels and ticks sit across the strip (pixels from the outer edge).
constexpr int32_t kLabelBaseline = 13;
constexpr int32_t kHalfTickFrom = 8, kHalfTickTo = 12;
constexpr int32_t kQuarterTickFrom = 9, kQuarterTickTo = 11;
// The rows of markers: a press nearer the outer edge than this picks the outer row.
constexpr int32_t kRowSplit = 10;
constexpr int kLabelFontHeight = 10;

// Red sits in the low byte, the reverse of Qt's own 0xRRGGBB order, so the word is taken apart by
// hand: 0x0000FF gives pure red. The top byte is ignored.
QColor FromColorRef(uint32_t color) {
    return QColor(int(color & 0xff), int((color >> 8) & 0xff), int((color >> 16) & 0xff));
}

// Saturates instead of wrapping: position 2000000000 at 200 % would be pixel 4000000000 and
// becomes 2147483647, so a far marker stays far off the strip on the correct side.
int32_t ClampToInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

CRulerBar::CRulerBar(bool vertical) : m_vertical(vertical) {}

// The three colours share one type, so a swapped argument compiles unnoticed; the order is fill,
// dark, light. Ids are not checked for duplicates, and a marker with id 0 can be drawn but not
// dragged.
void CRulerBar::AddMarker(int32_t position, int32_t id, uint8_t side, uint8_t tabStyle, uint32_t fill,
                          uint32_t dark, uint32_t light) {
    SRulerMarker marker;
    marker.side = side;
    marker.tabStyle = tabStyle;
    marker.fill = fill;
    marker.dark = dark;
    marker.light = light;
    marker.id = id;
    marker.position = std::max(0, position);
    m_markers.push_back(marker);
}

void CRulerBar::AddDefaultMarker(int32_t position, int32_t id, uint8_t side, uint8_t tabStyle) {
    AddMarker(position, id, side, tabStyle, kDefaultFill, kDefaultDark, kDefaultLight);
}

// The pointer leads into the marker vector, so adding or clearing markers invalidates it.
const SRulerMarker* CRulerBar::FindMarker(int32_t id) const {
    for (const SRulerMarker& marker : m_markers)
        if (marker.id == id)
            return &marker;
    return nullptr;
}

void CRulerBar::ReadView(int32_t& scroll, int32_t& origin, double& zoom) const {
    scroll = 0;
    origin = 0;
    zoom = 100.0;
    if (m_owner == nullptr)
        return;
    int32_t x = 0;
    int32_t y = 0;
    m_owner->GetRulerScroll(x, y);
    scroll = m_vertical ? y : x;
    m_owner->GetRulerPageOrigin(x, y);
    origin = m_vertical ? y : x;
    // The test below is written as a negation so that it catches NaN as well as zero and negative
    // zooms.
    zoom = m_owner->GetRulerZoom();
    // A view without a zoom yet reads as 100 %, so that no conversion divides by zero.
    if (!(zoom > 0.0))
        zoom = 100.0;
}

// Inverse of MarkerPixel apart from truncation. With scroll 50, origin 20 and zoom 200, strip
// pixel 70 gives (50 + 70 - 20) * 100 / 200 = 50 page units, and MarkerPixel(50) gives 100 + 20 -
// 50 = 70 again.
int32_t CRulerBar::ToPageUnits(int64_t coordinate) const {
    int32_t scroll = 0;
    int32_t origin = 0;
    double zoom = 100.0;
    ReadView(scroll, origin, zoom);
    return ClampToInt32(int64_t(std::trunc(double(int64_t(scroll) + coordinate - origin) * 100.0 / zoom)));
}

int32_t CRulerBar::MarkerPixel(int32_t position) const {
    int32_t scroll = 0;
    int32_t origin = 0;
    double zoom = 100.0;
    ReadView(scroll, origin, zoom);
    return ClampToInt32(int64_t(std::trunc(double(position) * zoom / 100.0)) + origin - scroll);
}

void CRulerBar::HitTest(int32_t x, int32_t y) {
    m_draggedId = 0;
    const int64_t along = int64_t(m_vertical ? y : x) - kThickness;
    const int32_t across = m_vertical ? x : y;
    const uint8_t row = across < kRowSplit ? 1 : 0;
    const int64_t m = ToPageUnits(along);
    // The pixel tolerance is converted at the current zoom, so the reach on screen stays roughly
    // equal. At 100 % it is 5 units and, the comparison being strict, a marker up to 4 units away
    // is hit. The differences are taken in 64 bits because two clamped values can lie further
    // apart than an int32_t holds.
    const int64_t tolerance = int64_t(ToPageUnits(along + kHitTolerance)) - m;
    for (const SRulerMarker& marker : m_markers)
        if (marker.side == row && std::llabs(int64_t(marker.position) - m) < tolerance)
            m_draggedId = marker.id;
}

void CRulerBar::Drag(int32_t coordinate) {
    if (m_draggedId == 0)
        return;
    // The client coordinate includes the corner box, which ToPageUnits does not expect. The
    // marker's centre jumps to the pointer, as the offset of the press from it is not kept.
    const int32_t position = std::max(0, ToPageUnits(int64_t(coordinate) - kThickness));
    for (SRulerMarker& marker : m_markers)
        if (marker.id == m_draggedId)
            marker.position = position;
    if (m_owner != nullptr)
        m_owner->RepaintRulers();
}

void CRulerBar::Drop() {
    const int32_t id = m_draggedId;
    // Cleared before the owner is called, so that code run from the callback already sees the drag
    // as ended. A press released without movement still reports the unchanged position.
    m_draggedId = 0;
    if (id == 0)
        return;
    const SRulerMarker* marker = FindMarker(id);
    if (marker != nullptr && m_owner != nullptr)
        m_owner->OnRulerMarkerMoved(id, marker->position);
}

CRulerBar::SScale CRulerBar::ComputeScale() const {
    SScale scale;
    int32_t scroll = 0;
    int32_t origin = 0;
    double zoom = 100.0;
    ReadView(scroll, origin, zoom);
    // Without an owner the unit is one pixel, which gives a label step of 30 pixels.
    const double unit = m_owner != nullptr ? m_owner->GetRulerUnit() : 1.0;
    // A unit below a pixel would make no readable scale; one pixel is the finest.
    scale.unit = unit >= 1.0 ? unit : 1.0;
    const double a = -double(scroll);
    const double b = origin;
    // The remainder of the origin by the unit, moved by the scroll, puts the marks in phase with
    // the page's origin. With origin 130, unit 50 and scroll 20 the first mark is 130 - 100 - 20 =
    // 10, and the third, at 110, falls on the origin.
    scale.first = b - scale.unit * std::trunc(b / scale.unit) + a;
    // The smallest whole number of units that keeps labels 30 pixels apart: unit 12 gives 3 and a
    // step of 36. The small subtraction stops a rounding error from lifting an exact quotient to
    // the next whole number.
    scale.k = std::max(1, int(std::ceil(kMinLabelSpacing / scale.unit - 1e-9)));
    scale.step = scale.k * scale.unit;
    return scale;
}

QImage CRulerBar::Render() const {
    const int32_t length = m_owner != nullptr ? std::max(1, m_owner->GetRulerClientLength(m_vertical)) : 1;
    // Qt leaves the new image's pixels uninitialised; Draw's first fill covers the whole strip.
    // The length is at least 1 because a QPainter cannot paint on an empty image.
    QImage image(m_vertical ? kThickness : length, m_vertical ? length : kThickness, QImage::Format_RGB32);
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void CRulerBar::Draw(QPainter& painter) const {
    const int32_t length = m_owner != nullptr ? std::max(1, m_owner->GetRulerClientLength(m_vertical)) : 1;
    const QPalette palette;
    const QColor face = palette.color(QPalette::Button);
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    // The strip is drawn in a frame of its own: x along the ruler, y across it from the outer edge.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // This matrix swaps x and y, so the drawing code below serves both orientations. It is a
    // mirroring, not a rotation, which is why DrawScale handles vertical text separately.
    if (m_vertical)
        painter.setTransform(QTransform(0, 1, 1, 0, 0, 0));
    painter.fillRect(0, 0, length, kThickness, face);
    painter.setPen(light);
    painter.drawLine(0, 0, length, 0);
    painter.setPen(dark);
    painter.drawLine(0, kThickness - 1, length, kThickness - 1);

    // Past the corner box.
    painter.translate(kThickness, 0);
    int32_t scroll = 0;
    int32_t origin = 0;
    double zoom = 100.0;
    ReadView(scroll, origin, zoom);
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    if (m_owner != nullptr)
        m_owner->GetRulerPageSize(pageWidth, pageHeight);
    const int64_t bandStart = int64_t(origin) - scroll;
    const int64_t bandLength =
        int64_t(std::trunc(double(m_vertical ? pageHeight : pageWidth) * zoom / 100.0));
    if (bandLength > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Clipped in 64 bits before narrowing to int. Origin 20, scroll 50 and a page of 800 units
        // at 50 % give a band from -30 to 370, drawn from -20 to 370; the part under the corner
        // box is painted over later.
        const int64_t from = std::max<int64_t>(bandStart, -kThickness);
        const int64_t to = std::min<int64_t>(bandStart + bandLength, length);
        if (to > from)
            painter.drawRect(QRect(int(from), kBandStart, int(to - from), kBandEnd - kBandStart));
    }
    // Order matters: the scale lies over the white band, the markers over the scale, and the
    // corner box goes last to hide whatever has scrolled beneath it.
    DrawScale(painter, length);
    for (const SRulerMarker& marker : m_markers)
        DrawMarker(painter, marker);

    // The corner box where the two rulers meet.
    painter.translate(-kThickness, 0);
    painter.setTransform(QTransform());
    painter.setBrush(face);
    painter.setPen(light);
    painter.drawRect(0, 0, kThickness - 1, kThickness - 1);
    painter.setPen(dark);
    painter.drawLine(18, 0, 18, 18);
    painter.drawLine(18, 18, 0, 18);
    painter.restore();
}

void CRulerBar::DrawScale(QPainter& painter, int32_t length) const {
    const SScale scale = ComputeScale();
    int32_t scroll = 0;
    int32_t origin = 0;
    double zoom = 100.0;
    ReadView(scroll, origin, zoom);
    const double a = -double(scroll);
    const double b = origin;
    const double c = double(scroll) + length;
    // The scroll cancels out, leaving the strip's length. The label loop runs half a step further,
    // so that a label centred just past the edge still shows its near part.
    const double end = c + a;
    const double divisor = std::max(1.0, std::trunc(scale.unit));
    QFont font("Arial");
    font.setPixelSize(kLabelFontHeight);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    const QFontMetrics metrics(font);
    // Labels: the unit count from the page's origin, centred on its mark. A run capped by the strip's
    // length keeps a hostile unit from looping long.
    for (double mark = scale.first; mark < end + scale.step / 2; mark += scale.step) {
        // Marks before the page's origin count upwards away from it, without a sign: with origin
        // 130, unit 50 and scroll 20, the marks at 10, 60 and 110 read 2, 1 and 0.
        const long long number = std::llabs((long long)std::trunc((mark - a - b) / divisor));
        const QString text = QString::number(number);
        const int x = int(std::lround(mark));
        if (m_vertical) {
            // Digits read from the bottom up, along the strip.
            painter.save();
            // Only the anchor point goes through the swapped frame; the text itself is drawn from
            // an unmirrored transform, or its digits would come out reversed.
            const QPointF at = painter.transform().map(QPointF(x, kLabelBaseline));
            painter.setTransform(QTransform());
            painter.translate(at);
            painter.rotate(-90);
            painter.translate(-metrics.horizontalAdvance(text) / 2.0, 0);
            painter.drawText(0, 0, text);
            painter.restore();
        } else {
            painter.drawText(x - metrics.horizontalAdvance(text) / 2, kLabelBaseline, text);
        }
    }
    // When labels skip units there is too little room between marks, so the finer ticks are left
    // out. Below this point step equals unit.
    if (scale.k != 1)
        return;
    for (double mark = scale.first - scale.step / 2; mark < end; mark += scale.step) {
        const int x = int(std::lround(mark));
        painter.drawLine(x, kHalfTickFrom, x, kHalfTickTo);
    }
    // The bound tests the quarter before the mark, so a mark past the end can still contribute it.
    // With unit 40, first mark 10 and length 45, the mark at 50 draws its tick at 40 and drops the
    // one at 60.
    for (double mark = scale.first; mark - scale.unit / 4 < end; mark += scale.step) {
        for (double x : {mark - scale.unit / 4, mark + scale.unit / 4})
            if (x < end)
                painter.drawLine(int(std::lround(x)), kQuarterTickFrom, int(std::lround(x)), kQuarterTickTo);
    }
}

void CRulerBar::DrawMarker(QPainter& painter, const SRulerMarker& marker) const {
    const int p = MarkerPixel(marker.position);
    const QColor light = FromColorRef(marker.light);
    const QColor dark = FromColorRef(marker.dark);
    const QColor fill = FromColorRef(marker.fill);
    // Tabs are drawn in the button colour with a black outline; the marker's own three colours are
    // not used for them.
    if (m_vertical && marker.tabStyle != 0) {
        const QColor face = QPalette().color(QPalette::Button);
        painter.setPen(Qt::black);
        painter.setBrush(face);
        if (marker.side == 1) {
            painter.drawRect(QRect(QPoint(p - 5, 2), QPoint(p + 5, 4)));
            painter.drawRect(QRect(QPoint(p - 1, 2), QPoint(p + 1, 7)));
        } else {
            painter.drawRect(QRect(QPoint(p - 5, 16), QPoint(p + 5, 18)));
            painter.drawRect(QRect(QPoint(p - 1, 13), QPoint(p + 1, 18)));
        }
        return;
    }
    // The five points: the tip, then the corners from the low coordinate round the base to the high one.
    QPolygon shape;
    if (marker.side == 1)
        shape << QPoint(p, 9) << QPoint(p - 5, 4) << QPoint(p - 5, 2) << QPoint(p + 5, 2) << QPoint(p + 5, 4);
    else
        shape << QPoint(p, 10) << QPoint(p - 5, 15) << QPoint(p - 5, 17) << QPoint(p + 5, 17)
              << QPoint(p + 5, 15);
    painter.setPen(Qt::black);
    painter.setBrush(fill);
    painter.drawPolygon(shape);
    // The highlight one pixel inside the outline: each point moved a pixel towards the shape's middle.
    const QPoint middle(p, marker.side == 1 ? 4 : 15);
    QPolygon inner;
    for (const QPoint& point : shape) {
        // With p = 100 in the outer row, the tip (100, 9) moves to (100, 8) and the corner (95, 2)
        // to (96, 3); a coordinate already level with the middle stays put.
        const int dx = point.x() < middle.x() ? 1 : (point.x() > middle.x() ? -1 : 0);
        const int dy = point.y() < middle.y() ? 1 : (point.y() > middle.y() ? -1 : 0);
        inner << point + QPoint(dx, dy);
    }
    // Edge i runs from point i to point i + 1. The outer row lights its low short side and its base; the
    // inner row lights the slanted side from the tip towards the low coordinate.
    for (int edge = 0; edge < 5; ++edge) {
        const bool lit = marker.side == 1 ? (edge == 1 || edge == 2) : edge == 0;
        painter.setPen(lit ? light : dark);
        painter.drawLine(inner[edge], inner[(edge + 1) % 5]);
    }
}
