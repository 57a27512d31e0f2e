#pragma once

#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocBeamTrace.h"

class CLocPageHub;

// A beam group bound to the hub whose line runs from (x0, y0) to (x1, y1), one beam of the given thickness.
inline CLocBeamPage BoundGroup(CLocPageHub& hub, int x0, int y0, int x1, int y1, int thickness = 8) {
    CLocBeamPage group(&hub);
    TLocBeamTrace line;
    line.Init(&hub);
    line.Set(x0, y0, x1, y1, thickness);
    group.SetLine(line);
    return group;
}
