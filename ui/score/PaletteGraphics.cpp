#include "ui/score/PaletteGraphics.h"

#include <QCursor>
#include <QPixmap>

// SKELETON: the palette manager slice compiles the pictures and cursors in.

QPixmap LoadPaletteBitmap(int32_t) {
    return {};
}

bool LoadToolCursor(int32_t, QCursor&) {
    return false;
}
