#include "ui/score/PaletteGraphics.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <map>
#include <string>

#include "ui/score/PaletteGraphicsIndex.h"

// The pictures are compiled into the gui library; a static library's resources are registered by hand, from
// the global namespace where their registration function lives.
static void RegisterPalettePictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(palette);
        return true;
    }();
    (void)registered;
}

namespace {

// The index file's text, at most this long: the committed files are a few kilobytes.
constexpr qint64 kMaxIndexBytes = 1 << 20;
// The button pictures whose hot, disabled and pressed forms are derived from the normal one.
constexpr int32_t kFirstButtonPicture = 41000, kLastButtonPicture = 41747;

// One atlas with its index, read once.
struct SAtlas {
    QImage image;
    std::map<int32_t, SPaletteAtlasEntry> entries;
};

SAtlas LoadAtlas(const char* imagePath, const char* indexPath) {
    RegisterPalettePictures();
    SAtlas atlas;
    QFile file(QString::fromUtf8(indexPath));
    if (!file.open(QIODevice::ReadOnly))
        return atlas;
    const QByteArray text = file.read(kMaxIndexBytes);
    QImage image(QString::fromUtf8(imagePath));
    if (image.isNull())
        return atlas;
    atlas.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    atlas.entries = ParsePaletteAtlasIndex(std::string(text.constData(), static_cast<size_t>(text.size())),
                                           atlas.image.width(), atlas.image.height());
    return atlas;
}

const SAtlas& Buttons() {
    static const SAtlas atlas = LoadAtlas(":/palette/buttons.png", ":/palette/buttons.idx");
    return atlas;
}

const SAtlas& Cursors() {
    static const SAtlas atlas = LoadAtlas(":/palette/cursors.png", ":/palette/cursors.idx");
    return atlas;
}

QImage Cut(const SAtlas& atlas, const SPaletteAtlasEntry& entry) {
    return atlas.image.copy(entry.x, entry.y, entry.width, entry.height);
}

// The state forms of a picture, derived from the normal one: pressed sits one pixel down and right in a
// sunken frame, disabled is a faint grey, hot has a raised frame.
QImage DeriveState(const QImage& normal, int state) {
    if (state == kPaletteStateNormal)
        return normal;
    QImage out(normal.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const QRect frame(0, 0, normal.width() - 1, normal.height() - 1);
    if (state == kPaletteStatePressed) {
        painter.fillRect(out.rect(), QColor(0, 0, 0, 30));
        painter.drawImage(1, 1, normal);
        painter.setPen(QColor(96, 96, 96));
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(Qt::white);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    } else if (state == kPaletteStateDisabled) {
        painter.setOpacity(0.35);
        painter.drawImage(0, 0, normal);
    } else {
        painter.drawImage(0, 0, normal);
        painter.setPen(Qt::white);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(QColor(96, 96, 96));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
    return out;
}

// Pixmaps and cursors need the application's window system; without one (command-line tools) there are none.
bool HasWindowSystem() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QPixmap LoadPaletteBitmap(int32_t id) {
    if (!HasWindowSystem())
        return {};
    const SAtlas& atlas = Buttons();
    const auto found = atlas.entries.find(id);
    if (found != atlas.entries.end())
        return QPixmap::fromImage(DeriveState(Cut(atlas, found->second), found->second.a));
    // A button's hot, disabled and pressed pictures are b + 3, b + 2 and b + 1 of its normal picture b.
    if (id < kFirstButtonPicture || id > kLastButtonPicture)
        return {};
    for (int32_t state = kPaletteStatePressed; state <= kPaletteStateHot; ++state) {
        const auto normal = atlas.entries.find(id - state);
        if (normal != atlas.entries.end() && normal->second.a == kPaletteStateNormal)
            return QPixmap::fromImage(DeriveState(Cut(atlas, normal->second), state));
    }
    return {};
}

bool LoadToolCursor(int32_t id, QCursor& cursor) {
    if (!HasWindowSystem())
        return false;
    const SAtlas& atlas = Cursors();
    const auto found = atlas.entries.find(id);
    if (found == atlas.entries.end())
        return false;
    cursor = QCursor(QPixmap::fromImage(Cut(atlas, found->second)), found->second.a, found->second.b);
    return true;
}
