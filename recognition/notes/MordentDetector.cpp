#include "recognition/notes/MordentDetector.h"

#include <algorithm>
#include <cstdint>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"

namespace {

// Reach of the search from the chord: 2.7 d above or below the start row (tenths of d).
constexpr int64_t kReachTenths = 27;
// Widest stroke: 2.5 d (halves of d).
constexpr int64_t kMaxWidthHalves = 5;
// Tallest stroke: 2.1 d (tenths of d).
constexpr int64_t kMaxHeightTenths = 21;
// A stave-line run is at most L + 5 % of d thick (percent of d).
constexpr int64_t kLineSlackPercent = 5;
// The crossing stroke is looked for from 35 % up to 60 % of the stroke's columns (percent of its width).
constexpr int kCrossFromPercent = 35;
constexpr int kCrossToPercent = 60;
// A crossing stroke's column may miss the stroke's far edge by 5 % of the stroke's height (percent).
constexpr int kCrossTolerancePercent = 5;
// A mordent's wave scores at least 0.89 (per mille).
constexpr int kAcceptPermille = 890;

// The rows [start, end) and colour of column x at row y; the trailing gap of a column and the gap of an
// empty column run to the page's bottom.
bool SpanOf(const CRleImage& image, int x, int y, int& start, int& end) {
    start = y;
    const bool white = image.GetColumnRun(x, start, end) != 0;
    if (y >= start && y < end)
        return !white;
    // Past the column's last run (or in a column without runs) the lookup answers an empty span.
    start = end;
    end = image.GetHeight();
    return false;
}

} // namespace

bool MordentDetector::ReadStave() {
    const TStave* stave = m_params.GetStave();
    if (stave == nullptr || stave->spacing <= 0)
        return false;
    m_spacing = stave->spacing;
    const int lineCount = stave->FirstSection().lineCount;
    m_lineThickness = lineCount > 0 ? stave->lineBandLevel / lineCount : 0;
    return true;
}

bool MordentDetector::FindAtChord(const TShortRect& chordBox, const TShortRect& stemBox, int direction) {
    m_kind = kNothing;
    bool found = FindAtBox(chordBox, 0, true);
    if (!found && (direction == -1 || direction == 1)) {
        TShortRect extended = stemBox;
        if (ExtendStemBox(extended, direction))
            found = FindAtBox(extended, direction, true);
    }
    ClearTraced();
    return found;
}

bool MordentDetector::FindAtBox(const TShortRect& box, int direction, bool keepList) {
    m_kind = kNothing;
    bool found = false;
    TShortRect clipped = box;
    m_image.ClipShortRectToPage(clipped);
    if (ReadStave() && !clipped.IsEmpty()) {
        const int x = (clipped.left + clipped.right) / 2;
        if (direction <= 0 && SearchFrom(x, clipped.top, -1)) {
            found = true;
            m_above = true;
        }
        if (!found && direction >= 0 && SearchFrom(x, clipped.bottom - 1, 1)) {
            found = true;
            m_above = false;
        }
    }
    if (!keepList)
        ClearTraced();
    return found;
}

bool MordentDetector::ExtendStemBox(TShortRect& box, int direction) const {
    TShortRect clipped = box;
    m_image.ClipShortRectToPage(clipped);
    if (clipped.IsEmpty())
        return false;
    // From the middle row, every column that is black there reaches to the end of its run.
    const int middle = (clipped.top + clipped.bottom) / 2;
    int edge = direction < 0 ? middle : middle + 1;
    for (int x = clipped.left; x < clipped.right; ++x) {
        int start = 0, end = 0;
        if (!ColumnSpan(x, middle, start, end))
            continue;
        edge = direction < 0 ? std::min(edge, start) : std::max(edge, end);
    }
    // Only an edge that moved outward gives a new place to search from.
    if (direction < 0 ? edge >= clipped.top : edge <= clipped.bottom)
        return false;
    clipped.Set(clipped.left, direction < 0 ? edge : clipped.top, clipped.right,
                direction < 0 ? clipped.bottom : edge);
    box = clipped;
    return true;
}

bool MordentDetector::SearchFrom(int x, int y, int direction) {
    const int height = m_image.GetHeight();
    if (x < 0 || x >= m_image.GetWidth() || y < 0 || y >= height)
        return false;
    const int64_t reach = kReachTenths * m_spacing / 10;
    const int64_t first = std::max<int64_t>(0, y - reach);
    const int64_t last = std::min<int64_t>(height - 1, y + reach);
    const auto inside = [&](int64_t row) { return row >= first && row <= last; };
    for (int row = y;;) {
        // The next black run in the direction: past the run the row lies in, then past the gap after it.
        int next = row + direction;
        if (!inside(next))
            return false;
        int start = 0, end = 0;
        if (ColumnSpan(x, next, start, end)) {
            next = direction > 0 ? end : start - 1;
            if (!inside(next))
                return false;
            ColumnSpan(x, next, start, end);
        }
        next = direction > 0 ? end : start - 1;
        if (!inside(next) || !ColumnSpan(x, next, start, end))
            return false;
        row = next;

        if (!TraceStroke(x, row) || WasTraced(m_stroke))
            continue;
        m_traced.push_back(m_stroke);
        const int kind = RemoveCrossingStroke(m_profile, m_stroke);
        const bool accepted = ScoreSum(m_profile, m_stroke.left, m_spacing) >= 2 * kAcceptPermille;
        m_profile.clear();
        if (accepted) {
            m_kind = kind;
            m_rect = m_stroke;
            return true;
        }
    }
}

bool MordentDetector::TraceStroke(int x, int y) {
    m_profile.clear();
    m_stroke = TShortRect{};
    if (!ReadStave() || x < 0 || x >= m_image.GetWidth() || y < 0 || y >= m_image.GetHeight())
        return false;
    int start = 0, end = 0;
    if (!ColumnSpan(x, y, start, end))
        return false;
    TShortRect rect;
    rect.Set(x, start, x + 1, end);
    if (IsTooLarge(rect))
        return false;

    // Left of the start column the columns are gathered right to left, then turned round.
    std::vector<TMordentColumn> leftPart;
    std::vector<TMordentColumn> rightPart{TMordentColumn{int16_t(start), int16_t(end)}};
    for (const int step : {-1, 1}) {
        TMordentColumn previous = rightPart.front();
        for (int column = x + step; column >= 0 && column < m_image.GetWidth(); column += step) {
            // The run through the previous column's middle row, or the run touching the previous rows
            // above or below a gap there.
            const int middle = (previous.top + previous.bottom - 1) / 2;
            int top = 0, bottom = 0;
            if (!ColumnSpan(column, middle, top, bottom)) {
                const int gapTop = top, gapEnd = bottom;
                if (gapTop > 0 && gapTop >= previous.top && gapTop < previous.bottom)
                    ColumnSpan(column, gapTop - 1, top, bottom);
                else if (gapEnd < m_image.GetHeight() && gapEnd - 1 >= previous.top &&
                         gapEnd - 1 < previous.bottom)
                    ColumnSpan(column, gapEnd, top, bottom);
                else
                    break;
            }
            if (IsStaveLineRun(column, top, bottom))
                break;
            previous = TMordentColumn{int16_t(top), int16_t(bottom)};
            (step < 0 ? leftPart : rightPart).push_back(previous);
            rect.Set(std::min<int>(rect.left, column), std::min<int>(rect.top, top),
                     std::max<int>(rect.right, column + 1), std::max<int>(rect.bottom, bottom));
            if (IsTooLarge(rect))
                return false;
        }
    }
    if (rect.Width() < m_spacing)
        return false;
    m_profile.assign(leftPart.rbegin(), leftPart.rend());
    m_profile.insert(m_profile.end(), rightPart.begin(), rightPart.end());
    m_stroke = rect;
    return true;
}

int MordentDetector::RemoveCrossingStroke(std::vector<TMordentColumn>& profile, const TShortRect& stroke) {
    const int n = int(profile.size());
    const int tolerance = stroke.Height() * kCrossTolerancePercent / 100;
    // A column of the crossing stroke reaches the stroke's top and (nearly) its bottom, or the other way.
    const auto fullHeight = [&](const TMordentColumn& c) {
        return (c.top == stroke.top && c.bottom >= stroke.bottom - tolerance) ||
               (c.top <= stroke.top + tolerance && c.bottom == stroke.bottom);
    };
    int found = -1;
    for (int i = n * kCrossFromPercent / 100; i < n * kCrossToPercent / 100; ++i) {
        if (fullHeight(profile[size_t(i)])) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return kPlain;
    int first = found, last = found;
    while (first > 0 && fullHeight(profile[size_t(first - 1)]))
        --first;
    while (last + 1 < n && fullHeight(profile[size_t(last + 1)]))
        ++last;
    // The columns beside the crossing stroke stand in for its columns; at an end of the stroke the one
    // column beside it does alone.
    if (first == 0 && last + 1 == n)
        return kCrossed;
    const TMordentColumn before = profile[size_t(first > 0 ? first - 1 : last + 1)];
    const TMordentColumn after = profile[size_t(last + 1 < n ? last + 1 : first - 1)];
    const TMordentColumn mean{int16_t((before.top + after.top) / 2),
                              int16_t((before.bottom + after.bottom) / 2)};
    std::fill(profile.begin() + first, profile.begin() + last + 1, mean);
    return kCrossed;
}

bool MordentDetector::ColumnSpan(int x, int y, int& start, int& end) const {
    return SpanOf(m_image, x, y, start, end);
}

bool MordentDetector::IsStaveLineRun(int x, int top, int bottom) const {
    const TStave* stave = m_params.GetStave();
    if (stave == nullptr || int64_t(bottom - top) > m_lineThickness + kLineSlackPercent * m_spacing / 100)
        return false;
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, *stave);
    const int count = std::clamp<int>(lines.lineCount, 0, TStaveLines::kMaxLines);
    for (int i = 0; i < count; ++i)
        if (lines.y[size_t(i)] >= top && lines.y[size_t(i)] < bottom)
            return true;
    return false;
}

bool MordentDetector::IsTooLarge(const TShortRect& rect) const {
    return 2 * int64_t(rect.Width()) > kMaxWidthHalves * m_spacing ||
           10 * int64_t(rect.Height()) > kMaxHeightTenths * m_spacing;
}

bool MordentDetector::WasTraced(const TShortRect& rect) const {
    return std::find(m_traced.begin(), m_traced.end(), rect) != m_traced.end();
}
