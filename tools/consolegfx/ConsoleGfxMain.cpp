// Draws the pictures of the playback console's controls and writes them as PNG files:
//   652-667: the transport buttons (34 x 24, magenta where the console shows through): Play, Record, Rewind
//   and
//            Stop, each normal, pressed or lit, hover and disabled;
//   20813-20815: the check box's mask, checked and normal pictures (16 x 16, drawn through the mask);
//   761-764: the slider's track, track mask, thumb and thumb mask;
//   20817, 20819: the pop-up list's slider track and thumb (no masks);
//   148-150: the combo box's drop button, its mask and its pressed picture;
//   cursors/219.png: the hand shown over the console's fields, its hot spot in the texts HotSpotX, HotSpotY.
// Then it writes bitmaps.qrc listing every PNG in the folder, so pictures drawn by other tools stay listed.
// Usage: QT_QPA_PLATFORM=offscreen quillora-consolegfx OUTPUT_DIR
#include "tools/common/BitmapResourceList.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <map>

namespace {

const QColor kMagenta(255, 0, 255);
const QColor kInk(40, 48, 72);
const QColor kAccent(61, 123, 217);
const QColor kGreen(38, 170, 72);
const QColor kRed(214, 48, 48);
const QColor kGrey(160, 164, 172);

// ---- Transport buttons

enum class EGlyph { Play, Record, Rewind, Stop };
enum class ELook { Normal, Pressed, Lit, Hover, Disabled, Idle };

constexpr int kButtonWidth = 34;
constexpr int kButtonHeight = 24;

void DrawGlyph(QPainter& p, EGlyph glyph, const QColor& colour, bool outline) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(outline ? QPen(colour.darker(140), 1) : Qt::NoPen);
    p.setBrush(colour);
    const QPointF c(kButtonWidth / 2.0, kButtonHeight / 2.0);
    switch (glyph) {
    case EGlyph::Play: {
        QPolygonF triangle;
        triangle << QPointF(c.x() - 5, c.y() - 7) << QPointF(c.x() + 7, c.y())
                 << QPointF(c.x() - 5, c.y() + 7);
        p.drawPolygon(triangle);
        break;
    }
    case EGlyph::Record:
        p.drawEllipse(c, 6.5, 6.5);
        break;
    case EGlyph::Rewind: {
        // A bar and a triangle pointing to the start.
        p.drawRect(QRectF(c.x() - 8, c.y() - 7, 3, 14));
        QPolygonF triangle;
        triangle << QPointF(c.x() + 7, c.y() - 7) << QPointF(c.x() - 4, c.y())
                 << QPointF(c.x() + 7, c.y() + 7);
        p.drawPolygon(triangle);
        break;
    }
    case EGlyph::Stop:
        p.drawRect(QRectF(c.x() - 6, c.y() - 6, 12, 12));
        break;
    }
}

QImage TransportPicture(EGlyph glyph, ELook look) {
    QImage image(kButtonWidth, kButtonHeight, QImage::Format_RGB32);
    image.fill(kMagenta);
    QPainter p(&image);
    // The face is drawn without smoothing, so no pixel of its edge mixes with the transparent magenta.
    QColor face(214, 220, 232);
    QColor border(128, 138, 160);
    switch (look) {
    case ELook::Pressed:
    case ELook::Lit:
        face = QColor(176, 188, 210);
        border = kInk;
        break;
    case ELook::Hover:
        face = QColor(238, 243, 252);
        border = kAccent;
        break;
    case ELook::Disabled:
    case ELook::Idle:
        face = QColor(226, 227, 230);
        border = QColor(176, 178, 184);
        break;
    case ELook::Normal:
        break;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(face);
    p.drawRoundedRect(QRect(0, 0, kButtonWidth - 1, kButtonHeight - 1), 4, 4);
    if (look == ELook::Pressed || look == ELook::Lit) {
        // A pressed face: the shadow at the top and the left.
        p.setPen(QPen(face.darker(125), 1));
        p.drawLine(2, 1, kButtonWidth - 3, 1);
        p.drawLine(1, 2, 1, kButtonHeight - 3);
        p.translate(1, 1);
    }
    QColor colour = kInk;
    if (glyph == EGlyph::Record)
        colour = QColor(170, 60, 60);
    if (look == ELook::Lit)
        colour = glyph == EGlyph::Record ? kRed : kGreen;
    if (look == ELook::Hover)
        colour = glyph == EGlyph::Record ? kRed : kAccent;
    if (look == ELook::Disabled || look == ELook::Idle)
        colour = kGrey;
    DrawGlyph(p, glyph, colour, look == ELook::Lit);
    p.end();
    return image;
}

// ---- Check box: a square box with clipped corners, drawn through its mask (black where it is opaque; the
// picture is black where the mask is white).

constexpr int kBoxSize = 16;

bool IsBoxCorner(int x, int y) {
    const bool left = x == 0;
    const bool right = x == kBoxSize - 1;
    const bool top = y == 0;
    const bool bottom = y == kBoxSize - 1;
    return (left || right) && (top || bottom);
}

QImage BoxMask() {
    QImage image(kBoxSize, kBoxSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < kBoxSize; ++y)
        for (int x = 0; x < kBoxSize; ++x)
            if (IsBoxCorner(x, y))
                image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

// Black outside the mask's shape, so an OR onto the background leaves it unchanged there.
void ClearOutsideMask(QImage& image, const QImage& mask) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((mask.pixel(x, y) & 0xFFFFFF) != 0)
                image.setPixel(x, y, qRgb(0, 0, 0));
}

QImage BoxPicture(bool checked) {
    QImage image(kBoxSize, kBoxSize, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(84, 92, 112));
    p.fillRect(image.rect().adjusted(1, 1, -1, -1), checked ? QColor(236, 242, 252) : QColor(252, 252, 252));
    // A sunken edge inside the frame.
    p.setPen(QColor(200, 204, 214));
    p.drawLine(1, 1, kBoxSize - 2, 1);
    p.drawLine(1, 1, 1, kBoxSize - 2);
    if (checked) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAccent.darker(130), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(3.5, 8) << QPointF(6.5, 11.5) << QPointF(12.5, 4));
    }
    p.end();
    ClearOutsideMask(image, BoxMask());
    return image;
}

// ---- Slider: a groove across the middle and a rounded thumb, each with its mask.

constexpr int kTrackWidth = 64;
constexpr int kTrackHeight = 16;
constexpr int kThumbWidth = 19;
constexpr int kThumbHeight = 16;

QRect GrooveRect() {
    return QRect(0, kTrackHeight / 2 - 2, kTrackWidth, 5);
}

QImage TrackMask() {
    QImage image(kTrackWidth, kTrackHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(GrooveRect(), Qt::black);
    return image;
}

QImage TrackPicture() {
    QImage image(kTrackWidth, kTrackHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    const QRect groove = GrooveRect();
    p.fillRect(groove, QColor(92, 98, 112));
    p.setPen(QColor(52, 56, 66));
    p.drawLine(groove.left(), groove.top(), groove.right(), groove.top());
    p.setPen(QColor(236, 238, 242));
    p.drawLine(groove.left(), groove.bottom(), groove.right(), groove.bottom());
    return image;
}

QPainterPath ThumbPath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, kThumbWidth - 1, kThumbHeight - 1), 3, 3);
    return path;
}

QImage ThumbMask() {
    QImage image(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(ThumbPath());
    return image;
}

QImage ThumbPicture() {
    QImage image(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QLinearGradient shade(0, 0, kThumbWidth, 0);
    shade.setColorAt(0, QColor(246, 248, 252));
    shade.setColorAt(1, QColor(190, 200, 220));
    p.setPen(QPen(QColor(70, 80, 104), 1));
    p.setBrush(shade);
    p.drawPath(ThumbPath());
    // Three grip lines across the middle.
    p.setPen(QColor(70, 80, 104));
    for (int x : {kThumbWidth / 2 - 3, kThumbWidth / 2, kThumbWidth / 2 + 3})
        p.drawLine(x, 4, x, kThumbHeight - 5);
    p.end();
    ClearOutsideMask(image, ThumbMask());
    return image;
}

// ---- The pop-up list's vertical slider (drawn without masks).

constexpr int kListSliderWidth = 11;

QImage ListTrackPicture() {
    QImage image(kListSliderWidth, 64, QImage::Format_RGB32);
    image.fill(QColor(232, 234, 238));
    QPainter p(&image);
    p.fillRect(QRect(kListSliderWidth / 2 - 1, 0, 3, 64), QColor(150, 156, 168));
    p.setPen(QColor(200, 204, 212));
    p.drawLine(0, 0, 0, 63);
    return image;
}

QImage ListThumbPicture() {
    QImage image(kListSliderWidth, 14, QImage::Format_RGB32);
    image.fill(QColor(232, 234, 238));
    QPainter p(&image);
    p.setPen(QPen(QColor(70, 80, 104), 1));
    p.setBrush(QColor(200, 210, 230));
    p.drawRoundedRect(QRect(0, 0, kListSliderWidth - 1, 13), 2, 2);
    p.setPen(QColor(70, 80, 104));
    for (int y : {4, 6, 8})
        p.drawLine(3, y, kListSliderWidth - 4, y);
    return image;
}

// ---- The combo box's drop button: a down arrow.

constexpr int kDropSize = 14;

bool IsDropCorner(int x, int y) {
    return (x == 0 || x == kDropSize - 1) && (y == 0 || y == kDropSize - 1);
}

QImage DropMask() {
    QImage image(kDropSize, kDropSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < kDropSize; ++y)
        for (int x = 0; x < kDropSize; ++x)
            if (IsDropCorner(x, y))
                image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

QImage DropPicture(bool pressed) {
    QImage image(kDropSize, kDropSize, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(110, 120, 144));
    p.fillRect(image.rect().adjusted(1, 1, -1, -1), pressed ? QColor(176, 188, 210) : QColor(222, 228, 240));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const qreal shift = pressed ? 1 : 0;
    QPolygonF arrow;
    arrow << QPointF(3.5 + shift, 5 + shift) << QPointF(10.5 + shift, 5 + shift)
          << QPointF(7 + shift, 9.5 + shift);
    p.drawPolygon(arrow);
    p.end();
    ClearOutsideMask(image, DropMask());
    return image;
}

// ---- The hand cursor (32 x 32 with alpha), its hot spot at the finger's tip.

QImage HandCursor() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // The pointing finger, then the folded fingers, the thumb and the palm.
    hand.addRoundedRect(QRectF(8, 1, 5, 15), 2.5, 2.5);
    hand.addRoundedRect(QRectF(12.5, 9, 4.5, 9), 2.2, 2.2);
    hand.addRoundedRect(QRectF(16.5, 10, 4.5, 9), 2.2, 2.2);
    hand.addRoundedRect(QRectF(20.5, 11.5, 4.5, 8.5), 2.2, 2.2);
    QPainterPath thumb;
    thumb.moveTo(8.5, 13);
    thumb.lineTo(4, 11);
    thumb.cubicTo(1.5, 10.5, 1, 13.5, 3, 15);
    thumb.lineTo(8.5, 21);
    thumb.closeSubpath();
    QPainterPath palm;
    palm.addRoundedRect(QRectF(8, 13, 17, 14), 4, 4);
    const QPainterPath shape = hand.united(thumb).united(palm).simplified();
    p.setPen(QPen(Qt::black, 1.3));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    p.setPen(QPen(QColor(120, 120, 120), 0.9));
    p.drawLine(QPointF(13, 17), QPointF(13, 20));
    p.drawLine(QPointF(17, 18), QPointF(17, 21));
    p.drawLine(QPointF(21, 19.5), QPointF(21, 22));
    p.end();
    image.setText("HotSpotX", "10");
    image.setText("HotSpotY", "1");
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillora-consolegfx OUTPUT_DIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::map<int, QImage> pictures;
    // Play: lit while playing, highlighted for hover and pause.
    pictures[652] = TransportPicture(EGlyph::Play, ELook::Lit);
    pictures[653] = TransportPicture(EGlyph::Play, ELook::Normal);
    pictures[654] = TransportPicture(EGlyph::Play, ELook::Disabled);
    pictures[655] = TransportPicture(EGlyph::Play, ELook::Hover);
    pictures[656] = TransportPicture(EGlyph::Record, ELook::Lit);
    pictures[657] = TransportPicture(EGlyph::Record, ELook::Normal);
    pictures[658] = TransportPicture(EGlyph::Record, ELook::Disabled);
    pictures[659] = TransportPicture(EGlyph::Record, ELook::Hover);
    pictures[660] = TransportPicture(EGlyph::Rewind, ELook::Pressed);
    pictures[661] = TransportPicture(EGlyph::Rewind, ELook::Normal);
    pictures[662] = TransportPicture(EGlyph::Rewind, ELook::Disabled);
    pictures[663] = TransportPicture(EGlyph::Rewind, ELook::Hover);
    // Stop: pressed, available (while playing or paused), idle (already stopped), hover.
    pictures[664] = TransportPicture(EGlyph::Stop, ELook::Pressed);
    pictures[665] = TransportPicture(EGlyph::Stop, ELook::Normal);
    pictures[666] = TransportPicture(EGlyph::Stop, ELook::Idle);
    pictures[667] = TransportPicture(EGlyph::Stop, ELook::Hover);
    pictures[20813] = BoxMask();
    pictures[20814] = BoxPicture(true);
    pictures[20815] = BoxPicture(false);
    pictures[761] = TrackPicture();
    pictures[762] = TrackMask();
    pictures[763] = ThumbPicture();
    pictures[764] = ThumbMask();
    pictures[20817] = ListTrackPicture();
    pictures[20819] = ListThumbPicture();
    pictures[148] = DropPicture(false);
    pictures[149] = DropMask();
    pictures[150] = DropPicture(true);

    for (const auto& [id, image] : pictures)
        if (!Save(image, QString("%1/%2.png").arg(folder).arg(id)))
            return 1;
    if (!QDir(folder).mkpath("cursors") || !Save(HandCursor(), folder + "/cursors/219.png"))
        return 1;
    return WriteBitmapResourceList(folder) ? 0 : 1;
}
