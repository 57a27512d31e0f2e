// The printed system's staff-line test for a point on the canvas.

#include <cstdint>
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

int32_t CSystemLine::FindNearestStaffLine(CScorePainter& painter, int32_t x, int32_t y,
                                          CStaffLine*& staffLine) const {
    const CStaffLine* previous = painter.GetCurrentStaffLine();
    staffLine = nullptr;
    // The best score is held as an integer: a point further than about 46341 units from every staff line
    // finds none.
    int32_t best = std::numeric_limits<int32_t>::max();
    for (int i = 0; i < GetStaffLineCount(); ++i) {
        CStaffLine* candidate = GetStaffLine(i);
        if (candidate == nullptr || painter.SetCurrentStaffLine(candidate) == nullptr ||
            painter.GetCurrentStaffLine() != candidate)
            continue;
        // The line's x extent and the y of its top and bottom lines, in page units.
        const tagLayoutRect rect = painter.GetCurrentStaffRect();
        const double dx =
            x < rect.left ? double(rect.left) - x : (x > rect.right ? double(x) - rect.right : 0.0);
        const double dy =
            y < rect.top ? double(rect.top) - y : (y > rect.bottom ? double(y) - rect.bottom : 0.0);
        const double score = dx * dx + dy * dy;
        // Strictly smaller: of equal scores the first staff line wins.
        if (score < best) {
            best = int32_t(score);
            staffLine = candidate;
        }
    }
    if (previous != nullptr)
        painter.SetCurrentStaffLine(previous);
    return best;
}
