#pragma once

#include <QPixmap>

// A picture compiled into the program under its bitmap id (resources/bitmaps/<id>.png); a null pixmap for an
// id that has none.
QPixmap LoadBitmapResource(int id);
