#include "tools/classifiers/PageNotes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/Arithmetic.h"
#include "recognition/classifiers/SagacorImage.h"

namespace {

// Grey values below this are ink (the grey page has dark ink on bright paper).
constexpr int kInkLevel = 128;
// White rows a stem may have (noise of the degraded pages) before it is taken to end.
constexpr int kStemGapRows = 2;
// A stem runs at least this many spacings from its head's centre to its free end.
constexpr double kMinStemSpacings = 2.5;
// Columns a stem may widen by on either side of the column it was found in.
constexpr int kMaxStemWidth = 4;
// A symbol further than this many spacings above or below every staff belongs to none.
constexpr double kMaxStaffGapSpacings = 8.0;
// Spacings outside the sensible range (in pixels) mark a staff the truth got wrong.
constexpr double kLeastSpacing = 2.0;
constexpr double kLargestSpacing = 1000.0;

bool IsKind(const STruthSymbol& symbol, std::string_view kind) {
    return symbol.kind == kind;
}

int Median(std::vector<int> values, int fallback) {
    if (values.empty())
        return fallback;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The stem whose ink runs in column `column` from row `start` to row `end`, widened by the neighbouring
// columns that run nearly as far from `start`. up: its heads sit at its lower end.
SStem StemFromColumn(const CPageInk& ink, int column, int start, int end, bool up, int staff) {
    const int dy = end < start ? -1 : 1;
    const int length = std::abs(end - start);
    const auto runsOn = [&](int x) {
        return ink.At(x, start) && std::abs(ink.FollowColumn(x, start, dy) - start) * 5 >= length * 4;
    };
    int left = column;
    int last = column;
    while (left > column - kMaxStemWidth && runsOn(left - 1))
        --left;
    while (last < column + kMaxStemWidth && runsOn(last + 1))
        ++last;
    SStem stem;
    stem.left = left;
    stem.right = last + 1;
    stem.top = std::min(start, end);
    stem.bottom = std::max(start, end) + 1;
    stem.up = up;
    stem.staff = staff;
    return stem;
}

// The longest stem leaving a head: from its right edge upwards or its left edge downwards (the usual
// sides), else from the other edges (heads set aside in a chord). nullopt when no column of the head's
// edges runs on for kMinStemSpacings spacings.
std::optional<SStem> FindStemOfHead(const CPageInk& ink, const SHead& head, const SStaff& staff) {
    const TBox& box = head.box;
    const int cy = RoundToPixel(BoxCentreY(box));
    const int minLength = RoundToPixel(kMinStemSpacings * staff.exactSpacing);
    const int right = box.x + box.width;
    struct STry {
        int firstColumn;
        int lastColumn;
        bool up;
    };
    using STries = std::array<STry, 2>;
    const STries usual{{{right - 4, right + 1, true}, {box.x - 2, box.x + 3, false}}};
    const STries unusual{{{box.x - 2, box.x + 3, true}, {right - 4, right + 1, false}}};
    for (const STries& tries : {usual, unusual}) {
        int bestColumn = -1;
        int bestEnd = 0;
        int bestLength = 0;
        bool bestUp = true;
        for (const STry& attempt : tries) {
            for (int x = attempt.firstColumn; x <= attempt.lastColumn; ++x) {
                if (!ink.At(x, cy))
                    continue;
                const int end = ink.FollowColumn(x, cy, attempt.up ? -1 : 1);
                const int length = std::abs(end - cy);
                if (length >= minLength && length > bestLength) {
                    bestColumn = x;
                    bestEnd = end;
                    bestLength = length;
                    bestUp = attempt.up;
                }
            }
        }
        if (bestColumn < 0)
            continue;
        return StemFromColumn(ink, bestColumn, cy, bestEnd, bestUp, head.staff);
    }
    return std::nullopt;
}

// The stem a flag hangs from: a found stem whose free end lies at the flag's end on the flag's left edge,
// else one found in the ink of the flag's left edge.
std::optional<int> FindStemOfFlag(const CPageInk& ink, const TBox& flag, const SStaff& staff, int staffIndex,
                                  std::vector<SStem>& stems) {
    const int reach = staff.spacing / 2 + 1;
    const int flagBottom = flag.y + flag.height - 1;
    std::optional<int> best;
    int bestDistance = 0;
    for (size_t s = 0; s < stems.size(); ++s) {
        const SStem& stem = stems[s];
        if (stem.right < flag.x - 2 || stem.left > flag.x + reach)
            continue;
        const int distance = std::abs(stem.FreeEnd() - (stem.up ? flag.y : flagBottom));
        if (distance <= reach && (!best || distance < bestDistance)) {
            best = int(s);
            bestDistance = distance;
        }
    }
    if (best)
        return best;
    // A stem of the flag's own: the column of its left half that runs furthest from the flag's end towards
    // the head (down from an up stem's flag, up from a down stem's), at least a quarter spacing beyond the
    // flag (a grace note's slash widens the flag's box to the left of its stem).
    std::optional<SStem> found;
    int bestLength = 0;
    for (int x = flag.x - 2; x <= flag.x + flag.width / 2; ++x) {
        for (const bool up : {true, false}) {
            const int start = up ? flag.y : flagBottom;
            if (!ink.At(x, start))
                continue;
            const int end = ink.FollowColumn(x, start, up ? 1 : -1);
            const int length = std::abs(end - start);
            if (length >= flag.height + staff.spacing / 4 && length > bestLength) {
                bestLength = length;
                found = StemFromColumn(ink, x, start, end, up, staffIndex);
            }
        }
    }
    if (!found)
        return std::nullopt;
    stems.push_back(*found);
    return int(stems.size() - 1);
}

} // namespace

double BoxCentreX(const TBox& box) {
    return box.x + (box.width - 1) / 2.0;
}

double BoxCentreY(const TBox& box) {
    return box.y + (box.height - 1) / 2.0;
}

int RoundToPixel(double value) {
    return ClampToInt32(int64_t(std::llround(std::clamp(value, -2.0e9, 2.0e9))));
}

TBox BoxAroundPoint(double cx, double cy, int width, int height) {
    return TBox{RoundToPixel(cx - (width - 1) / 2.0), RoundToPixel(cy - (height - 1) / 2.0), width, height};
}

CPageInk::CPageInk(const sagacor::Image& grey)
    : m_grey(grey), m_width(int(grey.width())), m_height(int(grey.height())) {}

bool CPageInk::At(int x, int y) const {
    return x >= 0 && y >= 0 && x < m_width && y < m_height && m_grey(x, y) < kInkLevel;
}

int CPageInk::FollowColumn(int x, int y, int dy) const {
    int last = y;
    int gap = 0;
    for (int row = y; row >= 0 && row < m_height; row += dy) {
        if (At(x, row)) {
            last = row;
            gap = 0;
        } else if (++gap > kStemGapRows) {
            break;
        }
    }
    return last;
}

std::optional<std::pair<int, int>> CPageInk::ColumnRun(int x, int y) const {
    if (!At(x, y))
        return std::nullopt;
    int top = y;
    int bottom = y;
    while (At(x, top - 1))
        --top;
    while (At(x, bottom + 1))
        ++bottom;
    return std::make_pair(top, bottom);
}

double SStaff::PositionY(int p, double x) const {
    if (p <= 0)
        return lines->LineYAt(0, x) + p * exactSpacing / 2.0;
    if (p >= 8)
        return lines->LineYAt(4, x) + (p - 8) * exactSpacing / 2.0;
    const double upper = lines->LineYAt(p / 2, x);
    return p % 2 == 0 ? upper : (upper + lines->LineYAt(p / 2 + 1, x)) / 2.0;
}

int SStaff::PositionAt(double y, double x) const {
    return RoundToPixel((y - lines->LineYAt(0, x)) / (exactSpacing / 2.0));
}

bool SStaff::IsOnLine(double y, double x, double slack) const {
    for (int i = 0; i < 5; ++i) {
        if (std::abs(y - lines->LineYAt(i, x)) <= slack)
            return true;
    }
    return false;
}

int NearestStaff(const std::vector<SStaff>& staves, const TBox& box) {
    const double cx = BoxCentreX(box);
    const double cy = BoxCentreY(box);
    int best = -1;
    double bestGap = 0.0;
    for (size_t s = 0; s < staves.size(); ++s) {
        const SStaff& staff = staves[s];
        const double margin = 2.0 * staff.exactSpacing;
        if (cx < staff.lines->left - margin || cx > staff.lines->right + margin)
            continue;
        const double top = staff.lines->LineYAt(0, cx);
        const double bottom = staff.lines->LineYAt(4, cx);
        const double gap = cy < top ? top - cy : cy > bottom ? cy - bottom : 0.0;
        if (gap > kMaxStaffGapSpacings * staff.exactSpacing)
            continue;
        if (best < 0 || gap < bestGap) {
            best = int(s);
            bestGap = gap;
        }
    }
    return best;
}

SPageNotes ReadPageNotes(const STruthPage& truth, const CPageInk& ink) {
    SPageNotes notes;
    for (const STruthStaff& lines : truth.staves) {
        const double spacing = lines.Spacing();
        if (!std::isfinite(spacing) || spacing < kLeastSpacing || spacing > kLargestSpacing)
            continue;
        SStaff staff;
        staff.lines = &lines;
        staff.exactSpacing = spacing;
        staff.spacing = RoundToPixel(spacing);
        staff.height = RoundToPixel(lines.lineY[4] - lines.lineY[0]);
        notes.staves.push_back(staff);
    }
    std::vector<int> widths;
    std::vector<int> heights;
    std::vector<int> flagHeights;
    for (const STruthSymbol& symbol : truth.symbols) {
        const bool solid = IsKind(symbol, "notehead-solid");
        const bool open = IsKind(symbol, "notehead-open");
        const bool whole = IsKind(symbol, "notehead-whole");
        const bool flag = IsKind(symbol, "flag");
        if (!solid && !open && !whole && !flag)
            continue;
        const int staff = NearestStaff(notes.staves, symbol.box);
        if (staff < 0)
            continue;
        const double spacing = notes.staves[size_t(staff)].exactSpacing;
        if (flag) {
            flagHeights.push_back(RoundToPixel(symbol.box.height * 1000.0 / spacing));
            continue;
        }
        SHead head;
        head.box = symbol.box;
        head.classId = solid ? kSolidHeadClass : open ? kOutlineHeadClass : kWholeNoteClass;
        head.staff = staff;
        head.position =
            notes.staves[size_t(staff)].PositionAt(BoxCentreY(symbol.box), BoxCentreX(symbol.box));
        notes.heads.push_back(head);
        if (solid) {
            widths.push_back(RoundToPixel(symbol.box.width * 1000.0 / spacing));
            heights.push_back(RoundToPixel(symbol.box.height * 1000.0 / spacing));
        }
    }
    notes.headWidthPerMille = Median(widths, notes.headWidthPerMille);
    notes.headHeightPerMille = Median(heights, notes.headHeightPerMille);
    notes.flagHeightPerMille = Median(flagHeights, notes.flagHeightPerMille);

    // Stems: one per head that has one; the heads of a chord share theirs.
    for (SHead& head : notes.heads) {
        if (head.classId == kWholeNoteClass)
            continue;
        const std::optional<SStem> found = FindStemOfHead(ink, head, notes.staves[size_t(head.staff)]);
        if (!found)
            continue;
        for (size_t s = 0; s < notes.stems.size() && head.stem < 0; ++s) {
            SStem& stem = notes.stems[s];
            if (stem.up == found->up && stem.left < found->right && found->left < stem.right &&
                stem.top < found->bottom && found->top < stem.bottom) {
                stem.left = std::min(stem.left, found->left);
                stem.right = std::max(stem.right, found->right);
                stem.top = std::min(stem.top, found->top);
                stem.bottom = std::max(stem.bottom, found->bottom);
                head.stem = int(s);
            }
        }
        if (head.stem < 0) {
            notes.stems.push_back(*found);
            head.stem = int(notes.stems.size() - 1);
        }
    }
    for (size_t i = 0; i < truth.symbols.size(); ++i) {
        const STruthSymbol& symbol = truth.symbols[i];
        if (!IsKind(symbol, "flag"))
            continue;
        const int staff = NearestStaff(notes.staves, symbol.box);
        if (staff < 0)
            continue;
        const std::optional<int> stem =
            FindStemOfFlag(ink, symbol.box, notes.staves[size_t(staff)], staff, notes.stems);
        if (stem && notes.stems[size_t(*stem)].flag < 0)
            notes.stems[size_t(*stem)].flag = int(i);
    }
    return notes;
}
