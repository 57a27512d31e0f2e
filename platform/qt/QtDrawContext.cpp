/*
 * Carries out the drawing calls on a QPainter. Pen, brush, raster mode and origin reach the
 * painter as soon as they are set, while text colour and alignment are only stored and are read
 * when text is drawn. Select and Set calls that replace a value return the old one, so a caller
 * can put it back. Shapes and text are given relative to the viewport origin, but clip rectangles
 * come in device pixels: the origin is subtracted from them because the painter's translation adds
 * it again. Fonts and text measures come from m_measurer, whose current font is also handed to the
 * painter.
 */
#include "platform/qt/QtDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/LogFont.h"
#include "platform/MonoBitmap.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QRegion>
#include <QString>
#include <QTextLayout>

namespace {

// No alpha is passed on, so the colour is opaque.
QColor ToQColor(ColorRef c) {
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// The length is passed because a view need not end in a null. Characters above U+FFFF become two
// UTF-16 units, so positions in the result can run ahead of those in the text.
QString ToQString(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CQtDrawContext::CQtDrawContext(QPainter& painter, bool printing) : m_painter(painter), m_printing(printing) {
    // Shapes stand on whole pixels; text is smoothed so that small words and numbers stay readable.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    // The painter arrives with Qt's own pen and brush; from here on it agrees with m_pen and
    // m_brush.
    ApplyPen();
    m_painter.setBrush(ToQColor(m_brush));
}

// Defined here, where QRegion is a complete type, because destroying m_savedClips deletes regions
// that the header only declares.
CQtDrawContext::~CQtDrawContext() = default;

QFont CQtDrawContext::MakeQFont(const tagLogFont& font) {
    return CQtTextMeasurer::MakeQFont(font);
}

void CQtDrawContext::ApplyPen() {
    QPen pen(ToQColor(m_pen.colour));
    pen.setWidth(std::max(0, m_pen.width));
    // Widths 0 and 1 both give a line one device pixel thick under any transform; negative widths
    // were raised to 0 above.
    pen.setCosmetic(m_pen.width <= 1);
    pen.setStyle(m_pen.style == PenStyle::Dash  ? Qt::DashLine
                 : m_pen.style == PenStyle::Dot ? Qt::DotLine
                                                : Qt::SolidLine);
    // Qt's default square cap would lengthen a line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    m_painter.setPen(pen);
}

void CQtDrawContext::ApplyRaster() {
    // XOR needs a raster target; printers and PDF pages draw plainly.
    const bool xorOnImage = m_raster == RasterMode::XorPen && !m_printing && m_painter.device() &&
                            m_painter.device()->devType() == QInternal::Image;
    // The mode belongs to the painter, not to the pen alone: until the next SetRasterMode, fills,
    // bitmaps and text are combined with the target in the same way.
    m_painter.setCompositionMode(xorOnImage ? QPainter::RasterOp_SourceXorDestination
                                            : QPainter::CompositionMode_SourceOver);
}

DcPen CQtDrawContext::SelectPen(const DcPen& pen) {
    DcPen old = m_pen;
    m_pen = pen;
    ApplyPen();
    return old;
}

ColorRef CQtDrawContext::SelectBrush(ColorRef colour) {
    ColorRef old = m_brush;
    m_brush = colour;
    m_painter.setBrush(ToQColor(colour));
    return old;
}

// Stored only. The painter's pen keeps the line colour, and TextOut swaps this one in while it
// draws.
ColorRef CQtDrawContext::SetTextColor(ColorRef colour) {
    ColorRef old = m_textColour;
    m_textColour = colour;
    return old;
}

void CQtDrawContext::SetTransparentBackground() {
    m_painter.setBackgroundMode(Qt::TransparentMode);
}

uint32_t CQtDrawContext::SetTextAlign(uint32_t align) {
    uint32_t old = m_align;
    m_align = align;
    return old;
}

RasterMode CQtDrawContext::SetRasterMode(RasterMode mode) {
    RasterMode old = m_raster;
    m_raster = mode;
    ApplyRaster();
    return old;
}

// Fills with the brush colour and draws no outline. Right and bottom are exclusive: left 2 and
// right 5 fill columns 2, 3 and 4. Empty or reversed rectangles draw nothing.
void CQtDrawContext::FillRect(const DcRect& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    m_painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(m_brush));
}

void CQtDrawContext::FrameRect(const DcRect& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    m_painter.save();
    m_painter.setBrush(Qt::NoBrush);
    const int32_t w = std::max(1, m_pen.width);
    // A pen is centred on its path, so the path is moved in by half the width to keep the frame
    // inside the rectangle. With edges 0 and 10 and width 2 the path runs from 1 to 9, and the ink
    // covers 0 to 2 and 8 to 10.
    m_painter.drawRect(QRectF(r.left + w / 2.0, r.top + w / 2.0, r.right - r.left - w, r.bottom - r.top - w));
    m_painter.restore();
}

void CQtDrawContext::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Qt's aliased thin lines with flat caps leave out the end point, as the drawing calls expect.
    m_painter.drawLine(x0, y0, x1, y1);
}

void CQtDrawContext::Polygon(const std::vector<DcPoint>& points) {
    QPolygon polygon;
    for (const DcPoint& p : points)
        polygon << QPoint(p.x, p.y);
    // Qt joins the last point to the first and by default fills by the odd-even rule, so an area
    // that the outline encloses twice stays unfilled.
    m_painter.drawPolygon(polygon);
}

void CQtDrawContext::Ellipse(const DcRect& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The right and bottom edges are exclusive, as for rectangles.
    m_painter.drawEllipse(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

// The first point starts the path, and every further three give two control points and an end
// point, which starts the next curve. Seven points make two curves; with six, the last two are
// ignored.
void CQtDrawContext::PolyBezier(const std::vector<DcPoint>& points) {
    if (points.size() < 4)
        return;
    QPainterPath path(QPointF(points[0].x, points[0].y));
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(QPointF(points[i].x, points[i].y), QPointF(points[i + 1].x, points[i + 1].y),
                     QPointF(points[i + 2].x, points[i + 2].y));
    m_painter.save();
    // Without this the painter would fill the area between the curve and the straight line joining
    // its ends.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
    m_painter.restore();
}

void CQtDrawContext::DrawTransparentBitmap(const CMonoBitmap& bitmap, int32_t x, int32_t y, int32_t width,
                                           int32_t height, ColorRef transparent, int32_t sourceX,
                                           int32_t sourceY) {
    // Only the part that lies inside the picture is drawn.
    const int32_t left = std::max(sourceX, 0);
    const int32_t top = std::max(sourceY, 0);
    // The sums are made in 64 bits so that a large offset plus a large size cannot wrap around
    // before it is cut to the picture's edge.
    const int32_t right = std::min<int64_t>(int64_t(sourceX) + width, bitmap.GetWidth());
    const int32_t bottom = std::min<int64_t>(int64_t(sourceY) + height, bitmap.GetHeight());
    if (right <= left || bottom <= top)
        return;
    // A two-entry picture: index 0 paper (white), 1 ink (black); the transparent colour's entry has no alpha.
    QImage image(right - left, bottom - top, QImage::Format_Mono);
    if (image.isNull())
        return;
    const auto entry = [transparent](ColorRef colour) {
        const QRgb rgb = qRgb(ColorRed(colour), ColorGreen(colour), ColorBlue(colour));
        // The top byte of the transparent colour is ignored. If the colour is neither white nor
        // black, no entry matches and both are drawn opaque.
        return colour == (transparent & 0xFFFFFF) ? (rgb & 0x00FFFFFF) : rgb;
    };
    image.setColorTable({entry(0xFFFFFF), entry(0x000000)});
    for (int32_t row = top; row < bottom; ++row) {
        uint8_t* target = image.scanLine(row - top);
        // A new QImage has undefined pixels, and the loop below only sets ink bits, so the row
        // must start as paper.
        std::fill(target, target + image.bytesPerLine(), uint8_t(0));
        const uint8_t* source = bitmap.GetRow(row);
        for (int32_t column = left; column < right; ++column) {
            // Both pictures keep the leftmost pixel in the highest bit. Column 10 is byte 1, mask
            // 0x20; with left at 3 it becomes target column 7, byte 0, mask 0x01. Because of such
            // shifts the bits are copied singly.
            if (source[column >> 3] & (0x80 >> (column & 7))) {
                const int32_t tx = column - left;
                target[tx >> 3] |= uint8_t(0x80 >> (tx & 7));
            }
        }
    }
    // What was cut off at the left or top moves the target by the same amount: with x 20, sourceX
    // -3 and width 10, source columns 0 to 6 are drawn from x 23.
    m_painter.drawImage(QPoint(x + (left - sourceX), y + (top - sourceY)), image);
}

// The clip becomes the union of the rectangles and replaces the former one. With the origin at
// 100, a device edge of 130 is passed on as 30.
void CQtDrawContext::SetClipRects(const std::vector<DcRect>& rects) {
    QRegion region;
    for (const DcRect& r : rects)
        region += QRect(r.left - m_origin.x, r.top - m_origin.y, r.right - r.left, r.bottom - r.top);
    m_painter.setClipRegion(region);
}

// Keeps the areas covered by an odd number of rectangles: spans 0 to 10 and 5 to 15 leave 0 to 5
// and 10 to 15. Two equal rectangles cancel out, which is one way to reach the empty case below.
void CQtDrawContext::SetClipRectsXor(const std::vector<DcRect>& rects) {
    QRegion region;
    for (const DcRect& r : rects)
        region ^= QRegion(r.left - m_origin.x, r.top - m_origin.y, r.right - r.left, r.bottom - r.top);
    if (region.isEmpty()) {
        // An empty clip region would switch clipping off; a rectangle outside every device keeps it shut.
        m_painter.setClipRect(QRect(-1000000, -1000000, 1, 1));
        return;
    }
    m_painter.setClipRegion(region);
}

// Filling the same rectangle twice with the same pattern brings the old pixels back. The selected
// brush and raster mode are not changed.
void CQtDrawContext::InvertPatternFill(const DcRect& r, ColorRef pattern) {
    const bool image = !m_printing && m_painter.device() && m_painter.device()->devType() == QInternal::Image;
    if (!image || r.right <= r.left || r.bottom <= r.top)
        return;
    m_painter.save();
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    m_painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(pattern));
    m_painter.restore();
}

void CQtDrawContext::ClearClip() {
    m_painter.setClipping(false);
}

// An entry is pushed even when there is no clip, so that nested SaveClip and RestoreClip calls
// stay paired.
void CQtDrawContext::SaveClip() {
    // Kept without the viewport origin, so a restore is right whatever the origin is then.
    if (m_painter.hasClipping())
        m_savedClips.push_back(
            std::make_unique<QRegion>(m_painter.clipRegion().translated(m_origin.x, m_origin.y)));
    else
        m_savedClips.push_back(nullptr);
}

void CQtDrawContext::IntersectClipRect(const DcRect& rect) {
    const QRect r(rect.left - m_origin.x, rect.top - m_origin.y, rect.right - rect.left,
                  rect.bottom - rect.top);
    // With clipping off there is nothing to intersect, so the rectangle becomes the clip by
    // itself.
    m_painter.setClipRect(r, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// A call without a matching SaveClip changes nothing. A clip edge saved at device pixel 130 is set
// as 90 if the origin is now 40.
void CQtDrawContext::RestoreClip() {
    if (m_savedClips.empty())
        return;
    std::unique_ptr<QRegion> saved = std::move(m_savedClips.back());
    m_savedClips.pop_back();
    if (saved)
        m_painter.setClipRegion(saved->translated(-m_origin.x, -m_origin.y));
    else
        m_painter.setClipping(false);
}

DcPoint CQtDrawContext::SetViewportOrigin(DcPoint origin) {
    DcPoint old = m_origin;
    m_origin = origin;
    // This replaces the whole transform, so successive origins do not add up. A clip already set
    // stays where it is on the device.
    m_painter.setTransform(QTransform::fromTranslate(origin.x, origin.y));
    return old;
}

DcFontHandle CQtDrawContext::CreateFont(const tagLogFont& font) {
    return m_measurer.CreateFont(font);
}

void CQtDrawContext::DeleteFont(DcFontHandle font) {
    m_measurer.DeleteFont(font);
}

DcFontHandle CQtDrawContext::SelectFont(DcFontHandle font) {
    const DcFontHandle old = m_measurer.SelectFont(font);
    // If no font is current after the call, the painter keeps its former one, but TextOut then
    // draws nothing.
    if (const QFont* selected = m_measurer.CurrentFont())
        m_painter.setFont(*selected);
    return old;
}

namespace {

// A line width no text reaches: one line holds the whole text.
constexpr double kUnboundedLineWidth = 1e6;

// The left end of the baseline of a text drawn at (x, y) with the alignment, in whole pixels.
DcPoint AlignedTextStart(const QFont& font, uint32_t align, int32_t x, int32_t y, const QString& string) {
    // With centring, x 100 and an advance of 51 give 74.5, which rounds to 75.
    QFontMetricsF metrics(font);
    double dx = 0;
    const uint32_t horizontal = align & TextAlign::HorizontalMask;
    if (horizontal == TextAlign::Center)
        dx = -metrics.horizontalAdvance(string) / 2;
    else if (horizontal == TextAlign::Right)
        dx = -metrics.horizontalAdvance(string);
    // Since y grows downwards, Top adds the ascent and Bottom subtracts the descent; for other
    // vertical values y is already the baseline.
    double dy = 0;
    const uint32_t vertical = align & TextAlign::VerticalMask;
    if (vertical == TextAlign::Top)
        dy = metrics.ascent();
    else if (vertical == TextAlign::Bottom)
        dy = -metrics.descent();
    return {static_cast<int32_t>(std::lround(x + dx)), static_cast<int32_t>(std::lround(y + dy))};
}

} // namespace

void CQtDrawContext::TextOut(int32_t x, int32_t y, std::u32string_view text) {
    const QFont* font = CurrentFont();
    if (!font || text.empty())
        return;
    const QString string = ToQString(text);
    const DcPoint start = AlignedTextStart(*font, m_align, x, y, string);
    m_painter.save();
    // QPainter draws text with its pen, so the text colour takes the pen's place until the
    // restore.
    m_painter.setPen(ToQColor(m_textColour));
    m_painter.drawText(QPointF(start.x, start.y), string);
    m_painter.restore();
}

// Uses the same start as TextOut, so the positions match the drawn text. When it answers false,
// start and penX are left untouched.
bool CQtDrawContext::GetTextPlacement(int32_t x, int32_t y, std::u32string_view text, DcPoint& start,
                                      std::vector<double>& penX) const {
    const QFont* font = CurrentFont();
    if (!font || text.empty())
        return false;
    const QString string = ToQString(text);
    start = AlignedTextStart(*font, m_align, x, y, string);
    // The same text engine as QPainter::drawText shapes the line; a character's pen position is the cursor
    // position before it.
    QTextLayout layout(string, *font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(kUnboundedLineWidth);
    layout.endLayout();
    penX.clear();
    penX.reserve(text.size());
    int position = 0; // in UTF-16 units
    for (char32_t character : text) {
        // There is one entry per character, although Qt counts in UTF-16 units: if the second of
        // three characters needs surrogates, the positions asked for are 0, 1 and 3.
        penX.push_back(line.isValid() ? line.cursorToX(position) : 0.0);
        position += QChar::requiresSurrogates(character) ? 2 : 1;
    }
    return true;
}

int32_t CQtDrawContext::GetCharWidth(char32_t character) {
    return m_measurer.GetCharWidth(character);
}

TextExtent CQtDrawContext::GetTextExtent(std::u32string_view text) {
    return m_measurer.GetTextExtent(text);
}

bool CQtDrawContext::GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) {
    return m_measurer.GetGlyphMetrics(character, metrics);
}

int32_t CQtDrawContext::GetDpi() const {
    return m_painter.device() ? m_painter.device()->logicalDpiY() : 96;
}
