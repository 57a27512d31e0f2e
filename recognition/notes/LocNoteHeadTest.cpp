#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocNote.h"

int CLocNote::FindHeadBesideStem(int /*leftOfStem*/, int /*notePosition*/, const TShortRect& /*nominal*/,
                                 CLocStaveParams& /*params*/) {
    return found;
}
