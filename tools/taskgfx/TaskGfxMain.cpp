// Draws the pictures of two small windows and writes them as PNG files with their resource list:
//   <id>.png for the task window's buttons (60 x 60, magenta where the button face shows through), three per
//   button: normal, pressed, hover;
//   259.png, the step-entry keypad (296 x 300), whose keys sit exactly on the rectangles the keypad window
//   treats as buttons.
// The resource list it writes names every PNG in the folder, those of other tools included.
// Usage: QT_QPA_PLATFORM=offscreen quillora-taskgfx OUTPUT_DIR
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
#include <functional>
#include <map>

namespace {

// The pictures have no alpha channel, so this exact colour marks the see-through pixels. A blend
// of it with another colour would show as a pink fringe.
const QColor kMagenta(255, 0, 255);
const QColor kInk(40, 48, 72);
const QColor kPaper(255, 255, 255);
const QColor kAccent(61, 123, 217);
const QColor kFill(223, 230, 245);

// ---- Task buttons

enum class EIcon { Recent, Browse, Scan, Recognize, New, Midi, Image };

// A page with a folded corner.
void DrawPage(QPainter& p, QRectF r) {
    // The outline leaves out the top right corner, 7 units each way; the two lines at the end draw
    // the fold's inner edges. The rectangle must be wider and higher than 7.
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - 7, r.top());
    page.lineTo(r.right(), r.top() + 7);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1.5));
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - 7, r.top()), QPointF(r.right() - 7, r.top() + 7));
    p.drawLine(QPointF(r.right() - 7, r.top() + 7), QPointF(r.right(), r.top() + 7));
}

// Five staff lines with two notes across a page.
void DrawStaff(QPainter& p, qreal left, qreal right, qreal top) {
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(left, top + i * 3), QPointF(right, top + i * 3));
    // The heads are centred on the fourth and third lines, at top + 9 and top + 6, and each stem
    // rises 10 units from its head.
    p.setBrush(kInk);
    p.drawEllipse(QPointF(left + 6, top + 9), 2.2, 1.6);
    p.drawLine(QPointF(left + 8, top + 9), QPointF(left + 8, top - 1));
    p.drawEllipse(QPointF(left + 13, top + 6), 2.2, 1.6);
    p.drawLine(QPointF(left + 15, top + 6), QPointF(left + 15, top - 4));
}

// Draws in the coordinates of the 60 x 60 picture, on top of the tile. Later shapes cover earlier
// ones, so the order within a case matters. The icons stay inside the tile even when shifted by
// one pixel, so their smoothed edges blend with the tile and not with the magenta. Antialiasing,
// pen and brush are left changed for the caller.
void DrawIcon(QPainter& p, EIcon icon) {
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case EIcon::Recent: {
        DrawPage(p, QRectF(12, 10, 28, 36));
        DrawStaff(p, 16, 36, 22);
        // A clock: the score opened last.
        p.setBrush(kFill);
        p.setPen(QPen(kAccent, 2));
        p.drawEllipse(QPointF(40, 40), 9, 9);
        p.drawLine(QPointF(40, 40), QPointF(40, 34));
        p.drawLine(QPointF(40, 40), QPointF(44, 42));
        break;
    }
    // Drawn from back to front: the folder's back, the page, then the folder's front. The page
    // reaches down to 38 and the front starts at 28, so the page's lowest 10 units are hidden and
    // it seems to stick out of the folder.
    case EIcon::Browse: {
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(242, 194, 58));
        QPainterPath folder;
        folder.moveTo(10, 18);
        folder.lineTo(22, 18);
        folder.lineTo(25, 22);
        folder.lineTo(48, 22);
        folder.lineTo(48, 44);
        folder.lineTo(10, 44);
        folder.closeSubpath();
        p.drawPath(folder);
        DrawPage(p, QRectF(18, 12, 22, 26));
        p.setBrush(QColor(250, 214, 98));
        QPainterPath front;
        front.moveTo(10, 28);
        front.lineTo(48, 28);
        front.lineTo(46, 44);
        front.lineTo(12, 44);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case EIcon::Scan: {
        // A flatbed scanner with its lid half open and a light bar.
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kFill);
        p.drawRoundedRect(QRectF(8, 30, 44, 14), 3, 3);
        p.setBrush(kPaper);
        QPolygonF lid;
        // The lid's lower edge is the top of the scanner's body at y = 30, so the two shapes join
        // without a gap.
        lid << QPointF(8, 30) << QPointF(52, 30) << QPointF(46, 14) << QPointF(14, 14);
        p.drawPolygon(lid);
        p.setPen(QPen(kAccent, 3));
        p.drawLine(QPointF(12, 37), QPointF(48, 37));
        p.setPen(QPen(QColor(58, 154, 74), 1));
        p.setBrush(QColor(58, 154, 74));
        p.drawEllipse(QPointF(46, 41), 1.5, 1.5);
        break;
    }
    case EIcon::Recognize: {
        DrawPage(p, QRectF(8, 10, 26, 34));
        DrawStaff(p, 12, 30, 22);
        // A magnifier reading the page.
        p.setPen(QPen(kInk, 3));
        // The handle goes first, so that the lens rim covers its upper end.
        p.drawLine(QPointF(42, 40), QPointF(50, 48));
        p.setPen(QPen(kAccent, 2));
        // An alpha of 180 out of 255 lets the page and its staff show through the lens.
        p.setBrush(QColor(223, 230, 245, 180));
        p.drawEllipse(QPointF(36, 33), 9, 9);
        break;
    }
    case EIcon::New: {
        DrawPage(p, QRectF(14, 8, 28, 38));
        DrawStaff(p, 18, 38, 16);
        // A plus sign: a new score.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(58, 154, 74));
        // This disc has radius 9 and covers the page's lower right corner; the plus is drawn after
        // it, in the paper colour, with arms reaching 5 from the centre.
        p.drawEllipse(QPointF(42, 42), 9, 9);
        p.setPen(QPen(kPaper, 2.5));
        p.drawLine(QPointF(42, 37), QPointF(42, 47));
        p.drawLine(QPointF(37, 42), QPointF(47, 42));
        break;
    }
    case EIcon::Midi: {
        // Piano keys turning into a note.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        for (int i = 0; i < 5; ++i)
            p.drawRect(QRectF(8 + i * 6, 26, 6, 22));
        p.setBrush(kInk);
        // Each black key is 4 wide and centred on the border of two white keys: i = 0 covers 12 to
        // 16 around the border at 14. Leaving out i = 2 gives the gap a real keyboard has between
        // its groups.
        for (int i : {0, 1, 3})
            p.drawRect(QRectF(12 + i * 6, 26, 4, 13));
        p.setPen(QPen(kAccent, 2));
        p.drawLine(QPointF(40, 30), QPointF(48, 30));
        p.drawLine(QPointF(45, 27), QPointF(48, 30));
        p.drawLine(QPointF(45, 33), QPointF(48, 30));
        p.setPen(QPen(kInk, 1.8));
        p.setBrush(kInk);
        p.drawEllipse(QPointF(45, 20), 3.5, 2.6);
        p.drawLine(QPointF(48.3, 20), QPointF(48.3, 8));
        p.drawLine(QPointF(48.3, 8), QPointF(53, 13));
        break;
    }
    case EIcon::Image: {
        // A picture with a pencil over it.
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(8, 12, 36, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 190, 235));
        QPolygonF hills;
        // The hills end one unit inside the frame, so that they do not paint over its line.
        hills << QPointF(9, 41) << QPointF(20, 26) << QPointF(28, 34) << QPointF(34, 28) << QPointF(43, 41);
        p.drawPolygon(hills);
        p.setBrush(QColor(242, 194, 58));
        p.drawEllipse(QPointF(17, 19), 3, 3);
        // The pencil is drawn lying flat around its own origin, with the tip at x = -9, then moved
        // to (40, 38) and turned so that the tip points down and to the left. The save and restore
        // pair keeps that turn away from later drawing.
        p.save();
        p.translate(40, 38);
        p.rotate(-45);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(242, 194, 58));
        p.drawRect(QRectF(-2, -4, 20, 8));
        p.setBrush(QColor(235, 205, 160));
        QPolygonF tip;
        tip << QPointF(-2, -4) << QPointF(-9, 0) << QPointF(-2, 4);
        p.drawPolygon(tip);
        p.restore();
        break;
    }
    }
}

// One picture of a task button in a state (0 normal, 1 pressed, 2 hover): a rounded tile on magenta.
QImage TaskPicture(EIcon icon, int state) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(kMagenta);
    QPainter p(&image);
    // The tile is drawn without smoothing, so no pixel of its edge mixes with the magenta that the button
    // leaves transparent.
    const QColor tile = state == 1 ? QColor(196, 206, 228) : state == 2 ? QColor(236, 242, 252) : kFill;
    // The frame tells the states apart along with the tile colour: grey for normal, accent for
    // pressed, and a 2-pixel accent line for hover.
    p.setPen(QPen(state == 0 ? QColor(150, 160, 185) : kAccent, state == 2 ? 2 : 1));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1.5, 1.5, 57, 57), 8, 8);
    // A pressed button moves only its icon, one pixel right and down; the tile is already drawn
    // and stays in place.
    if (state == 1)
        p.translate(1, 1);
    // This has to follow the tile, because DrawIcon switches antialiasing on for the painter.
    DrawIcon(p, icon);
    p.end();
    return image;
}

// ---- The keypad

struct SKey {
    // Picture pixels, with right and bottom just outside the key. A right edge may pass the
    // picture's width of 296, as 298 does in the table; KeypadPicture cuts it.
    int left, top, right, bottom;
    // UTF-8 text. A legend that is just a left or right arrow makes KeypadPicture draw it large
    // and centred, and leave out the note and caption.
    const char* legend;
    // Note value drawn on the key: 0 none, else 1 whole ... 64 sixty-fourth.
    int value;
    bool dotted;
    bool triplet;
    // Small text under the legend, with line feeds between its lines, or nullptr for none.
    const char* caption;
};

// The keypad's keys in the keypad window's button order.
const SKey kKeys[] = {
    {150, 14, 199, 49, "/", 4, false, true, nullptr},
    {200, 14, 249, 49, "*", 8, false, true, nullptr},
    {250, 14, 298, 49, "-", 16, false, true, nullptr},
    {101, 50, 149, 99, "7", 2, true, false, nullptr},
    {150, 50, 199, 99, "8", 4, true, false, nullptr},
    {200, 50, 249, 99, "9", 8, true, false, nullptr},
    {101, 101, 149, 149, "4", 16, false, false, nullptr},
    {150, 101, 199, 149, "5", 32, false, false, nullptr},
    {200, 101, 249, 149, "6", 64, false, false, nullptr},
    {101, 150, 149, 199, "1", 2, false, false, nullptr},
    {150, 150, 199, 199, "2", 4, false, false, nullptr},
    {200, 150, 249, 199, "3", 8, false, false, nullptr},
    {101, 200, 199, 234, "0", 1, false, false, nullptr},
    {200, 200, 249, 234, ".", 0, false, false, "back"},
    {8, 53, 37, 80, "\u2190", 0, false, false, nullptr},
    {58, 53, 87, 80, "\u2192", 0, false, false, nullptr},
    {250, 126, 298, 234, "Enter", 0, false, false, "beat\n\u2192"},
    {8, 152, 37, 179, "\u2190", 0, false, false, nullptr},
    {58, 152, 87, 179, "\u2192", 0, false, false, nullptr},
    {250, 50, 298, 124, "+", 0, false, false, "bar\n\u2192"},
};

// A note of the value at (x, y) (the notehead's centre), stem up.
void DrawNote(QPainter& p, qreal x, qreal y, int value, bool dotted, bool triplet) {
    // The outer save hands the painter back unchanged. KeypadPicture needs that: the next key's
    // frame would blur if antialiasing stayed on.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.4));
    // Whole and half notes have hollow heads; from the quarter on they are filled.
    p.setBrush(value >= 4 ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    // Only the head is tilted, so the turn is undone before the upright stem is drawn.
    p.save();
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), value == 1 ? 5.5 : 4.8, 3.4);
    p.restore();
    if (value >= 2) {
        const qreal stemX = x + 4.4;
        const qreal top = y - 22;
        p.drawLine(QPointF(stemX, y - 1), QPointF(stemX, top));
        // Quarters and halves have a stem but no flag; 8, 16, 32 and 64 give 1 to 4 flags.
        int flags = value >= 8 ? (value == 8 ? 1 : value == 16 ? 2 : value == 32 ? 3 : 4) : 0;
        for (int i = 0; i < flags; ++i) {
            QPainterPath flag;
            // Flags start at the stem's top and follow each other 4 units further down, so 64 has
            // its fourth at top + 12.
            flag.moveTo(stemX, top + i * 4);
            flag.cubicTo(stemX + 2, top + i * 4 + 4, stemX + 7, top + i * 4 + 6, stemX + 5, top + i * 4 + 11);
            p.setBrush(Qt::NoBrush);
            p.drawPath(flag);
        }
    }
    if (dotted) {
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(x + 9, y + 1), 1.4, 1.4);
    }
    if (triplet) {
        QFont font("DejaVu Sans");
        font.setPixelSize(9);
        font.setItalic(true);
        font.setBold(true);
        p.setFont(font);
        // The figure sits left of the stem's top, where neither flags nor dot reach.
        p.drawText(QRectF(x - 12, y - 26, 10, 10), Qt::AlignCenter, "3");
    }
    p.restore();
}

QImage KeypadPicture() {
    QImage image(296, 300, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    QFont legend("DejaVu Sans");
    legend.setPixelSize(11);
    legend.setBold(true);
    QFont small("DejaVu Sans");
    small.setPixelSize(10);

    // The arrows' groups on the left: one beat, and with Ctrl one measure.
    p.setPen(Qt::black);
    p.setFont(small);
    p.drawText(QRect(0, 36, 96, 14), Qt::AlignCenter, "beat");
    p.drawText(QRect(0, 82, 96, 14), Qt::AlignCenter, "\u2190 back   fwd \u2192");
    p.drawText(QRect(0, 135, 96, 14), Qt::AlignCenter, "Ctrl + arrow");
    p.drawText(QRect(0, 181, 96, 14), Qt::AlignCenter, "measure");
    p.setPen(QColor(128, 128, 128));
    // Divides the arrow groups on the left from the number keys.
    p.drawLine(96, 20, 96, 240);
    p.setPen(Qt::black);
    // The key legends in the loop below use this size too, as they share the font object.
    legend.setPixelSize(12);
    p.setFont(legend);
    p.drawText(QRect(6, 2, 140, 14), Qt::AlignLeft | Qt::AlignVCenter, "Num");

    for (const SKey& key : kKeys) {
        // A key fills its rectangle, right and bottom edges excluded, cut to the picture.
        const QRect rect(QPoint(key.left, key.top), QPoint(std::min(key.right, 296) - 1, key.bottom - 1));
        p.setPen(QColor(64, 64, 64));
        p.setBrush(QColor(228, 228, 228));
        // A one-pixel outline covers one column and one row more than the rectangle it is given,
        // hence the -1. The key from 101 to 149 has pixels 101 to 148, and its frame ends on 148.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        // White lines just inside the top and left of the frame make the key look raised.
        p.drawLine(rect.left() + 1, rect.top() + 1, rect.right() - 2, rect.top() + 1);
        p.drawLine(rect.left() + 1, rect.top() + 1, rect.left() + 1, rect.bottom() - 2);
        p.setPen(Qt::black);
        p.setFont(legend);
        const QString text = QString::fromUtf8(key.legend);
        const bool arrow = text == QString(QChar(0x2190)) || text == QString(QChar(0x2192));
        if (arrow) {
            QFont big = legend;
            big.setPixelSize(18);
            p.setFont(big);
            p.drawText(rect, Qt::AlignCenter, QString::fromUtf8(key.legend));
            continue;
        }
        p.drawText(rect.adjusted(4, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(key.legend));
        if (key.value != 0) {
            const qreal x = rect.center().x() + 4;
            // Tall keys have room to lift the note 12 pixels from the bottom; the low rows take 8.
            // The "/" key is 35 high with its last row at 48, so the head is at 40 and the stem's
            // top at 18, still below the key's top at 14.
            const qreal y = rect.bottom() - (rect.height() > 40 ? 12 : 8);
            DrawNote(p, key.value == 1 ? rect.center().x() + 10 : x, y, key.value, key.dotted, key.triplet);
        }
        if (key.caption != nullptr) {
            p.setFont(small);
            // The box starts 14 pixels down, which keeps the caption clear of the legend in the
            // corner.
            p.drawText(rect.adjusted(2, 14, -2, -2), Qt::AlignCenter, QString::fromUtf8(key.caption));
        }
    }
    p.setFont(small);
    p.drawText(QRect(100, 244, 196, 40), Qt::AlignLeft | Qt::AlignTop,
               "Keypad keys choose the length;\n. takes the last step back.");
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before any text is drawn, since Qt's fonts depend on it. It also removes the
    // options Qt itself understands from argc, so the count is checked afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillora-taskgfx OUTPUT_DIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Ordered by id, so the files are written in ascending order, 259 first. The ids must differ:
    // a second picture under the same id would replace the first.
    std::map<int, QImage> pictures;
    struct STask {
        EIcon icon;
        int firstId;
    };
    const STask tasks[] = {{EIcon::Recent, 41712},    {EIcon::Browse, 41697}, {EIcon::Scan, 41721},
                           {EIcon::Recognize, 41718}, {EIcon::New, 41709},    {EIcon::Midi, 41706},
                           {EIcon::Image, 41700}};
    // The state is added to the button's first id: Scan gets 41721 for normal, 41722 for pressed
    // and 41723 for hover. First ids therefore have to be at least 3 apart.
    for (const STask& task : tasks)
        for (int state = 0; state < 3; ++state)
            pictures[task.firstId + state] = TaskPicture(task.icon, state);
    pictures[259] = KeypadPicture();

    for (const auto& [id, image] : pictures) {
        const QString name = QString("%1.png").arg(id);
        // The first picture that cannot be saved ends the run with status 1. Files written before
        // it stay, and the resource list is not written. The folder is not created here, so it
        // must exist.
        if (!image.save(folder + "/" + name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    // Comes after the saving loop, so that the new pictures are in the folder when the list is
    // made.
    return WriteBitmapResourceList(folder) ? 0 : 1;
}
