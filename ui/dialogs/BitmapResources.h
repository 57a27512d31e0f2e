#pragma once

#include <QPixmap>

class QCursor;

// A picture compiled into the program under its bitmap id (resources/bitmaps/<id>.png); a null pixmap for an
// id that has none.
QPixmap LoadBitmapResource(int id);
// A cursor compiled into the program under its id (resources/bitmaps/cursors/<id>.png, its hot spot in the
// picture's "HotSpotX" and "HotSpotY" texts); false, with the cursor untouched, for an id that has none.
bool LoadCursorResource(int id, QCursor& cursor);
