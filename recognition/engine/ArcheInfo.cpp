/*
 * Works out the body box and leg heights of an arc or hairpin, and passes the symbol to the page
 * result, which inserts it on its stave and settles what kind an arc becomes.
 */
#include "recognition/engine/ArcheInfo.h"

#include <algorithm>

#include "recognition/engine/RecogPageResult.h"

namespace {
int LineY(const CArcheInfo::SLine& line, int x) {
    if (line.x1 == line.x0)
        return line.y0;
    // The cast truncates towards zero, so on a line from (0, 10) to (4, 7) x = 2 gives 10 +
    // int(-1.5) = 9.
    const double slope = double(line.y1 - line.y0) / double(line.x1 - line.x0);
    return line.y0 + int(slope * double(x - line.x0));
}
} // namespace

void CArcheInfo::UpdateBodyBox() {
    body.left = leftEnd.x;
    body.right = rightEnd.x;
    if (sagging) {
        body.top = std::min(leftEnd.y, rightEnd.y);
        body.bottom = box.bottom;
    } else {
        body.top = box.top;
        body.bottom = std::max(leftEnd.y, rightEnd.y);
    }
}

int CArcheInfo::GetLineAY(int x) const {
    return LineY(lineA, x);
}

int CArcheInfo::GetLineBY(int x) const {
    return LineY(lineB, x);
}

bool CArcheInfo::Apply(CRecogPageResult& pageResult, int cursor, bool allowSlur,
                       const std::vector<const CArcheInfo*>& overlapping) {
    // The tie search finds its heads from the arc's own ends; the overlapping arcs need no further look.
    (void)overlapping;
    pageResult.SelectStaveByNumber(cursor, stave);
    if (IsHairpin()) {
        pageResult.InsertHairpin(cursor, box, StartX(), kind == kKindCrescendo);
        applied = true;
        return true;
    }
    // The insertion writes its verdict to a copy, so a refused arc keeps the kind it had.
    int made = kind;
    applied = pageResult.InsertTieOrSlur(cursor, *this, allowSlur, made);
    if (applied)
        kind = made;
    return true;
}
