#pragma once

#include <cstdint>

class QCursor;
class QPixmap;

// The palettes' pictures and cursors, compiled into the program and addressed by resource id.

// A button picture (41000..41744, the fly-out marker 334, the mini console's 652..672). The hot, disabled
// and pressed states of a button whose normal picture is b are b + 3, b + 2 and b + 1; they are derived from
// the normal one. A null pixmap for an unknown id.
QPixmap LoadPaletteBitmap(int32_t id);
// A cursor by id (tool ids with their variants, and the program's cursors); false when there is none.
bool LoadToolCursor(int32_t id, QCursor& cursor);
