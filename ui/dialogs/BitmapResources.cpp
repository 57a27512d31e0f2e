#include "ui/dialogs/BitmapResources.h"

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
