// Endings (first- and second-time bars) over the staves, and the hand-over of flat bracket-like candidates
// to the long-pedal manager.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/Ending.h"
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/PedalLineTracer.h"

namespace {

// An ending line whose mean thickness reaches this share of B is a beam or a thick rule.
constexpr double kBeamThicknessShare = 0.9;
// An ending line is at least this many head widths (W) long.
constexpr int kMinLineHeads = 5;
// A hook counts when it is at least this many spacings (S) long.
constexpr double kMinHookSpacings = 1.5;
// The text of an ending's numbers reaches this many spacings (S) right of the last number read and below the
// text area's top.
constexpr int kNumberReachSpacings = 2;
// A window of the second-line search is dense at this black share (per mille) or more.
constexpr int kDenseWindowPerMille = 450;
// The second-line search's window is 2 rows high.
constexpr int kWindowRows = 2;

bool Meets(const TPixelRect& a, const TPixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Contains(const TPixelRect& outer, const TPixelRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TPixelRect RectOf(const TShortRect& r) {
    return TPixelRect{r.left, r.top, r.right, r.bottom};
}

// The column run of x through row y: black with its rows [start, end), or white with its gap [start, end),
// end being the first black row after the gap, or -1 when no black follows in the column.
struct TColumnSpan {
    bool black = false;
    int start = 0;
    int end = -1;
};

TColumnSpan ColumnSpanAt(const CRleImage& image, int x, int y) {
    if (x < 0 || x >= image.GetWidth() || y < 0 || y >= image.GetHeight())
        return TColumnSpan{false, y, -1};
    int start = y;
    int end = 0;
    const int white = image.GetColumnRun(x, start, end);
    if (white == 0 && start < end)
        return TColumnSpan{true, start, end};
    // Past the column's last run the lookup answers an empty run: white down to the page's end. An empty
    // column answers a gap ending at row 0.
    if (white == 0 || end <= y || end >= image.GetHeight())
        return TColumnSpan{false, std::min(start, y), -1};
    return TColumnSpan{false, start, end};
}

// The length of the stroke leaving the line of row y downwards in column x: the run through row y + 1 counted
// from row y, or, after a white gap ending less than B below y, the run that follows it. -1 when the gap
// reaches B or more below the line (or nothing follows it).
int HookInColumn(const CRleImage& image, int x, int y, int B) {
    const TColumnSpan span = ColumnSpanAt(image, x, y + 1);
    if (span.black)
        return span.end - std::max(y, span.start);
    if (span.end < 0 || span.end - y >= B)
        return -1;
    const TColumnSpan below = ColumnSpanAt(image, x, span.end);
    if (!below.black)
        return -1;
    return below.end - std::max(y, below.start);
}

// The longest hook over the columns x, x + step, ... (count columns). A column with a white gap of B or more
// under the line holds no hook: under a line one row thin the columns beside a hair-thin hook are white
// down to the ending's number.
int LongestHook(const CRleImage& image, int x, int step, int count, int y, int B) {
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, HookInColumn(image, x + i * step, y, B));
    return longest;
}

// The boxes of the heads left and right of the stem, each the union of that side's head boxes (empty for a
// side without heads).
void HeadRegions(const CLocStem& stem, TPixelRect& left, TPixelRect& right) {
    TShortRect sides[2];
    const int count = std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots);
    for (int k = 0; k < count; ++k) {
        const CLocNote& note = stem.notes[size_t(k)];
        TShortRect& side = sides[note.leftOfStem != 0 ? 0 : 1];
        TShortRect::Union(side, side, note.headBox);
    }
    left = RectOf(sides[0]);
    right = RectOf(sides[1]);
}

// A second horizontal line in the lower half of the box, for a stave of spacing S: from the box's bottom row
// up to its middle, windows 3S/2 wide and 2 rows high walk right from the box's left edge in half-window
// steps while they are dense; a dense stretch of a third of the box width that no stave claims is a line.
bool HasSecondLineIn(const CRleImage& image, const CLocPageHub& hub, const TPixelRect& boxIn, int S) {
    TPixelRect box = boxIn;
    image.ClipRectToPage(box);
    const int s = (3 * S + 1) / 2;
    const int step = (s + 1) / 2;
    if (box.IsEmpty() || s <= 0 || step <= 0)
        return false;
    const int middle = (box.top + box.bottom) / 2;
    for (int r = box.bottom - 1; r >= middle; --r) {
        int sum = 0;
        for (int x = box.left; x + s <= box.right; x += step) {
            int black = 0;
            for (int k = 0; k < kWindowRows; ++k)
                black += CRleImage::CountRecordBlack(x, x + s, image.GetRowRecord(r + k));
            if (int64_t(black) * 1000 / (kWindowRows * s) < kDenseWindowPerMille)
                break;
            sum += step;
        }
        if (sum >= box.Width() / 3 &&
            !hub.IsBandClaimedByStave(TPixelRect{box.left, r, box.left + sum, r + kWindowRows}))
            return true;
    }
    return false;
}

} // namespace

bool CLocLongLocalizer::FindEnding(const TArcSegment& segment) {
    const int y = segment.y;
    const int m = segment.Middle();
    // 1. Well clear of the stave being searched, above or below.
    {
        const TLongStaveGeometry& g = m_geometry;
        if (!(y > g.BottomLineY(m) + g.S || y < g.TopLineY(m) - g.S))
            return false;
    }
    // 2. A line below the stave stands over the next one.
    int stave = m_staveIndex;
    if (m_geometry.BottomLineY(segment.x0) < y) {
        if (m_staveIndex + 1 >= m_staveCount)
            return false;
        stave = m_staveIndex + 1;
    }
    const TLongStaveGeometry g = stave == m_staveIndex ? m_geometry : GeometryOfStave(stave);
    // 3. Clear of the chosen stave too.
    if (!(y > g.BottomLineY(m) + g.S || y < g.TopLineY(m) - g.S))
        return false;
    // 4. Beams and thick rules are no ending lines.
    if (MeanLineThickness(segment.x0, y, segment.x1, g) >= int(kBeamThicknessShare * g.B))
        return false;
    // 5. The whole line, which must stay flat.
    CArcheInfo::SPoint leftEnd{segment.x0, y};
    CArcheInfo::SPoint rightEnd{segment.x1 - 1, y};
    const TArcSegment line = ExtendLine(segment, true, &leftEnd, &rightEnd);
    const int highest = std::min({leftEnd.y, rightEnd.y, y});
    if (y - highest > g.B)
        return false;
    const int x0 = line.x0;
    const int x1 = line.x1;
    // 6. Not reaching up into the stave above the chosen one.
    if (stave > 0 && highest < GeometryOfStave(stave - 1).BottomLineY(x0))
        return false;
    // 7. Long enough, and not a further row of an ending already found.
    const TPixelRect lineBox{x0, highest, x1, std::max({leftEnd.y, rightEnd.y, y}) + 1};
    if (x1 - x0 < kMinLineHeads * g.W || IsInsideEnding(lineBox))
        return false;
    // 8. A line through the heads of a stem (a ledger line, a beam over heads) is no ending.
    int nearest = -1;
    if (m_hub->FindNearestStave(lineBox, &nearest) != nullptr) {
        for (int n = std::max(0, nearest - 1); n <= nearest + 1 && n < m_hub->GetStaveCount(); ++n) {
            CLocStave* record = m_hub->GetStave(n);
            if (record == nullptr)
                continue;
            for (int k = 0; k < record->GetStemCount(); ++k) {
                const CLocStem& stem = record->GetStem(k);
                if (stem.noteCount <= 0 || !Meets(RectOf(stem.box), lineBox))
                    continue;
                TPixelRect left, right;
                HeadRegions(stem, left, right);
                if (Meets(left, lineBox) || Meets(right, lineBox))
                    return false;
            }
        }
    }
    // 9. - 12. The hooks under the line's ends; a white gap of B or more under an end column drops it.
    const int hookColumns = g.W / 2;
    const int leftHook = LongestHook(*m_image, x0, 1, hookColumns, y, g.B);
    if (leftHook < 0)
        return false;
    if (y + leftHook > g.TopLineY(x0))
        return false;
    const int rightHook = LongestHook(*m_image, x1 - 1, -1, hookColumns - 1, y, g.B);
    if (rightHook < 0)
        return false;
    const int minHook = int(kMinHookSpacings * g.S);
    const bool hasLeftHook = leftHook >= minHook;
    const bool hasRightHook = rightHook >= minHook;
    if (!hasLeftHook && !hasRightHook)
        return false;
    // 13. A bracket that a guitar-staff item holds whole belongs to it.
    const TPixelRect box{x0, y, x1, y + std::max(leftHook, rightHook)};
    TPixelRect guitar = box;
    if (m_hub->FindGuitarOverlap(guitar) != nullptr && Contains(guitar, box))
        return false;
    // 14. Above the stave, and not the upper edge of a boxed pair of lines.
    if (box.bottom > g.TopLineY(x0) || HasSecondLineIn(*m_image, *m_hub, box, g.S))
        return false;
    // 15.
    auto ending = std::make_unique<CEnding>();
    ending->stave = stave;
    ending->box = box;
    ending->leftHook = hasLeftHook;
    ending->rightHook = hasRightHook;
    if (hasLeftHook)
        ReadEndingNumbers(*ending);
    m_endings.push_back(std::move(ending));
    return true;
}

void CLocLongLocalizer::ReadEndingNumbers(CEnding& ending) const {
    const TLongStaveGeometry g = GeometryOfStave(ending.stave);
    const TPixelRect& box = ending.box;
    // 1. The area under the line, down to half the bracket's height below it but never into the stave.
    TPixelRect area{box.left, box.top, box.right, box.bottom + (box.bottom - box.top) / 2};
    area.bottom = std::min(area.bottom, g.TopLineY((box.left + box.right) / 2) - 1);
    m_image->ClipRectToPage(area);
    if (area.IsEmpty())
        return;
    std::vector<int16_t> projection(size_t(std::max(area.Width(), area.Height())), 0);
    int min = 0, max = 0, mean = 0;
    // 2. The lowest row of the line in the area's upper half; the text starts below it.
    TShortRect rows;
    rows.Set(area.left, area.top, area.right, area.bottom);
    m_image->GetRowProjection(rows, min, max, mean, projection);
    {
        const int t = std::min(area.Width() / 2, (mean + max) / 2);
        int lineRow = -1;
        for (int i = 0; i <= (area.Height() - 1) / 2; ++i)
            if (projection[size_t(i)] > t)
                lineRow = i;
        if (lineRow >= 0)
            area.top += lineRow + 1;
    }
    if (area.IsEmpty())
        return;
    // 3. The first column thinner than the left hook ends it; the text starts after it.
    TShortRect columns;
    columns.Set(area.left, area.top, area.right, area.bottom);
    m_image->GetColumnProjection(columns, min, max, mean, projection);
    {
        const int t = std::min(area.Height() / 2, (mean + max) / 2);
        for (int i = 0; i < area.Width(); ++i)
            if (projection[size_t(i)] < t) {
                area.left += i + 1;
                break;
            }
    }
    projection.clear();
    projection.shrink_to_fit();
    // 4. Read the area shrunk by a pixel on each side; numbers follow one another from its left.
    const TPixelRect text{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    if (text.IsEmpty())
        return;
    const int reach = kNumberReachSpacings * g.S;
    int x = area.left;
    for (const TReadChar& item : ReadText(text)) {
        if (item.text.empty() || item.box.left - x >= reach || item.box.top - area.top >= reach)
            continue;
        const char c = item.text[0];
        int number = 0;
        if (c == '1' || c == 'I' || c == 'l')
            number = 1;
        else if (c >= '2' && c <= '8')
            number = c - '0';
        if (number == 0)
            continue;
        ending.numbers = uint8_t(ending.numbers | (1u << (number - 1)));
        x = item.box.right;
    }
}

bool CLocLongLocalizer::HasSecondLine(const TPixelRect& box) const {
    return HasSecondLineIn(*m_image, *m_hub, box, m_geometry.S);
}

int CLocLongLocalizer::MeanLineThickness(int x0, int y, int x1, const TLongStaveGeometry& geometry) const {
    const int left = std::max(0, x0);
    const int right = std::min(x1, m_image->GetWidth());
    int64_t sum = 0;
    int columns = 0;
    for (int x = left; x < right; ++x) {
        const TColumnSpan span = ColumnSpanAt(*m_image, x, y);
        if (!span.black)
            continue;
        sum += std::min(span.end - span.start, geometry.B);
        ++columns;
    }
    return columns == 0 ? 0 : int(sum / columns);
}

bool CLocLongLocalizer::IsInsideEnding(const TPixelRect& box) const {
    return std::any_of(m_endings.begin(), m_endings.end(),
                       [&](const auto& ending) { return Contains(ending->box, box); });
}

bool CLocLongLocalizer::TestPedalBracket(const TPixelRect& box, int stave) {
    // 1. Already taken.
    if (m_hub->IntersectsLongPedal(box))
        return true;
    // 2. The pedal-line test.
    TPixelRect rect;
    std::vector<int32_t> notches;
    if (!TracePedalLine(box, stave, rect, notches))
        return false;
    // A line reaching the next stave's top line is that stave's lines or ledger lines, not a pedal line under
    // this stave.
    if (ReachesNextStave(rect, stave))
        return false;
    // 3. A further piece of a filed line joins it; otherwise a new line.
    CLocMgrLongPedal& pedals = m_hub->GetLongPedalManager();
    if (!pedals.MergePedalLine(rect, notches))
        pedals.AddPedalLine(stave, rect, std::move(notches));
    return true;
}

bool CLocLongLocalizer::ReachesNextStave(const TPixelRect& rect, int stave) const {
    if (stave < 0 || stave + 1 >= m_staveCount)
        return false;
    const CLocStave* next = m_hub->GetStave(stave + 1);
    const TStave* lines = next != nullptr ? next->GetParams().GetStave() : nullptr;
    if (lines == nullptr)
        return false;
    // Read at the rectangle's ends and centre column: the lines bend only slightly between the stave's
    // sections.
    for (const int x : {rect.left, rect.left + (rect.right - rect.left - 1) / 2, rect.right - 1})
        if (rect.bottom > StaveLinesAt(*lines, x).GetLineY(0))
            return true;
    return false;
}

bool CLocLongLocalizer::TracePedalLine(const TPixelRect& box, int stave, TPixelRect& rect,
                                       std::vector<int32_t>& notches) const {
    const CLocStave* record = m_hub->GetStave(stave);
    if (record == nullptr)
        return false;
    CPedalLineTracer tracer(m_image, record->GetParams());
    if (!tracer.Test(box))
        return false;
    rect = tracer.GetRect();
    notches = tracer.GetNotches();
    return true;
}
