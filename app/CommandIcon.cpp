#include "app/CommandIcon.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cctype>

// The pictures are compiled into the gui library; a static library's resources are registered by hand, from
// the global namespace where their registration function lives.
static void RegisterPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace {

// The pictures live in the program's resources under this folder.
QString PicturePath(const std::string& commandName) {
    return QString(":/icons/%1.svg").arg(QString::fromStdString(CommandIconFileName(commandName)));
}

QImage RenderPicture(QSvgRenderer& renderer, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// The sizes each picture is drawn at: the tool boxes' own size and twice that for large buttons and
// high-density screens. Larger boxes (the Navigator's) scale the larger drawing down.
constexpr int kPictureSizes[] = {24, 48};

QIcon InitialsIcon(const std::string& commandName) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(60, 60, 90));
    painter.setBrush(QColor(225, 230, 245));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    QString initials;
    for (const QString& word : QString::fromStdString(commandName).split(' ', Qt::SkipEmptyParts))
        if (initials.size() < 2 && word[0].isLetterOrNumber())
            initials += word[0].toUpper();
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, initials);
    return QIcon(pixmap);
}

} // namespace

std::string CommandIconFileName(const std::string& commandName) {
    std::string name;
    bool pendingDash = false;
    for (unsigned char c : commandName) {
        if (std::isalnum(c)) {
            if (pendingDash && !name.empty())
                name += '-';
            pendingDash = false;
            name += char(std::tolower(c));
        } else {
            pendingDash = true;
        }
    }
    return name;
}

bool HasCommandPicture(const std::string& commandName) {
    RegisterPictures();
    return !CommandIconFileName(commandName).empty() && QFile::exists(PicturePath(commandName));
}

QIcon CommandIcon(const std::string& commandName) {
    if (HasCommandPicture(commandName)) {
        QSvgRenderer renderer(PicturePath(commandName));
        if (renderer.isValid()) {
            QIcon icon;
            for (int size : kPictureSizes)
                icon.addPixmap(QPixmap::fromImage(RenderPicture(renderer, size, size)));
            return icon;
        }
    }
    return InitialsIcon(commandName);
}

QPixmap ResourcePicture(const std::string& fileName, int width, int height) {
    RegisterPictures();
    QSvgRenderer renderer(QString(":/icons/%1.svg").arg(QString::fromStdString(fileName)));
    if (!renderer.isValid())
        return {};
    return QPixmap::fromImage(RenderPicture(renderer, width, height));
}
