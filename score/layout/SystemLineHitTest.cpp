// The printed system's staff-line test for a point on the canvas.

#include <limits>

#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"

CStaffLine* CSystemLine::FindStaffLineAt(CScorePainter& painter, int32_t x, int32_t y, bool nearest,
                                         int64_t* distance) const {
    const CStaffLine* previous = painter.GetCurrentStaffLine();
    CStaffLine* found = nullptr;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < GetStaffLineCount(); ++i) {
        CStaffLine* staffLine = GetStaffLine(i);
        if (staffLine == nullptr || painter.SetCurrentStaffLine(staffLine) == nullptr ||
            painter.GetCurrentStaffLine() != staffLine)
            continue;
        const tagLayoutRect rect = painter.GetCurrentStaffRect();
        const int64_t top = int64_t(rect.top) - staffLine->GetSpaceAbove();
        const int64_t bottom = int64_t(rect.bottom) + staffLine->GetSpaceBelow();
        const int64_t away = y < top ? top - y : (y > bottom ? y - bottom : 0);
        if (!nearest) {
            if (away == 0 && x >= rect.left && x <= rect.right) {
                found = staffLine;
                best = 0;
                break;
            }
            continue;
        }
        if (away < best) {
            best = away;
            found = staffLine;
        }
    }
    if (previous != nullptr)
        painter.SetCurrentStaffLine(previous);
    if (distance != nullptr)
        *distance = best;
    return found;
}
