#include "ui/dialogs/BitmapResources.h"

#include <QCursor>
#include <QImage>
#include <QString>

// The pictures are compiled into the gui library; a static library's resources are registered by hand, from
// the global namespace where their registration function lives.
static void RegisterBitmaps() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(bitmaps);
        return true;
    }();
    (void)registered;
}

QPixmap LoadBitmapResource(int id) {
    RegisterBitmaps();
    return QPixmap(QString(":/bitmaps/%1.png").arg(id));
}

bool LoadCursorResource(int id, QCursor& cursor) {
    RegisterBitmaps();
    const QImage image(QString(":/bitmaps/cursors/%1.png").arg(id));
    if (image.isNull())
        return false;
    const int x = image.text("HotSpotX").toInt();
    const int y = image.text("HotSpotY").toInt();
    cursor = QCursor(QPixmap::fromImage(image), x, y);
    return true;
}
