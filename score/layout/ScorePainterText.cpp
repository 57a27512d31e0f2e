// CScorePainter: score texts, the page's title and composer, part names and the line positions of lyrics.

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Arithmetic.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/TextData.h"

namespace {

// The standard styles these texts are drawn in.
constexpr int32_t kStyleLyric = 1;
constexpr int32_t kStyleTitle = 2;
constexpr int32_t kStyleComposer = 3;
constexpr int32_t kStylePartNames = 4;
// Abbreviated part names are drawn at three quarters of the style's size.
constexpr double kSmallLabelScale = 0.75;

} // namespace

// The text brings its own style here, while the other methods pair a plain string with one of the
// style numbers above.
void CScorePainter::DrawText(int32_t x, int32_t code, const CTextData& text) {
    if (!m_dc)
        return;
    CTextDataDrawer drawer(*m_dc, text, m_textStyles, m_zoom, false);
    drawer.DrawLines(DevX(x), PosCodeToY(code));
}

// Centres the title between the page's left and right edges, ignoring the side margins. Only the
// first line is measured, so further lines follow the position found for that one. An unknown page
// or a missing style draws nothing.
void CScorePainter::DrawPageTitle(int32_t page, int32_t offset, std::string_view text) {
    if (!m_dc || page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return;
    const PainterPageRecord& r = m_pages[static_cast<size_t>(page)];
    const CTextData data{std::string(text), kStyleTitle};
    CTextDataDrawer drawer(*m_dc, data, m_textStyles, m_zoom, false);
    if (!drawer.HasStyle())
        return;
    const int64_t centre = (int64_t{r.left} + r.right) / 2;
    // Sums are taken in 64 bits so that extreme page coordinates can't overflow before the result
    // is clamped.
    const int64_t base = int64_t{r.top} + r.topMargin + offset;
    // Each early return comes before this push, which keeps pushes and pops in balance.
    PushTextColor(drawer.GetColour());
    drawer.DrawLines(ClampToInt32(int64_t{Dev(centre)} - drawer.GetLineExtent(0) / 2),
                     ClampToInt32(int64_t{Dev(base)} - drawer.GetHeight()));
    PopTextColors(1);
}

void CScorePainter::DrawPageSubtitle(int32_t page, int32_t offset, std::string_view text) {
    if (!m_dc || page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return;
    const PainterPageRecord& r = m_pages[static_cast<size_t>(page)];
    const CTextData data{std::string(text), kStyleComposer};
    CTextDataDrawer drawer(*m_dc, data, m_textStyles, m_zoom, false);
    if (!drawer.HasStyle())
        return;
    // Unlike the title, this text is right-aligned: its first line ends at the right margin, so
    // the full extent is subtracted instead of half.
    const int64_t right = int64_t{r.right} - r.rightMargin;
    const int64_t base = int64_t{r.top} + r.topMargin + offset;
    PushTextColor(drawer.GetColour());
    drawer.DrawLines(ClampToInt32(int64_t{Dev(right)} - drawer.GetLineExtent(0)),
                     ClampToInt32(int64_t{Dev(base)} - drawer.GetHeight()));
    PopTextColors(1);
}

void CScorePainter::DrawStaffLabel(const CStaffLine* staffLine, std::string_view text, int32_t xOffset,
                                   bool small) {
    if (!m_dc)
        return;
    // This must come before the record is fetched, as the lookup works on the current staff line.
    // The selection isn't restored afterwards, so callers find staffLine still current.
    SetCurrentStaffLine(staffLine);
    const PainterStaffRecord* record = GetCurrentStaffRecord();
    if (!record || m_currentPage >= m_pages.size())
        return;
    const PainterPageRecord& r = m_pages[m_currentPage];
    const CTextData data{std::string(text), kStylePartNames};
    CTextDataDrawer drawer(*m_dc, data, m_textStyles, small ? m_zoom * kSmallLabelScale : m_zoom, false);
    if (!drawer.HasStyle())
        return;
    // Centred on the staff: halfway between its top and bottom lines.
    const int64_t middle = (int64_t{StaffPosToY(record->bottomCode)} + record->topY) / 2;
    PushTextColor(drawer.GetColour());
    // Only x goes through Dev, because middle already is a device coordinate. xOffset counts from
    // the page's left edge.
    drawer.DrawLines(Dev(int64_t{r.left} + xOffset), ClampToInt32(middle - drawer.GetHeight() / 2));
    PopTextColors(1);
}

int32_t CScorePainter::TextLineY(int32_t code, int32_t line, int32_t lineCount) const {
    // One line of the "Lyric" style, as a positive height.
    const double h = -double(CTextDataDrawer::LineHeightFor(m_textStyles, kStyleLyric, m_zoom));
    const double y = PosCodeToYExact(code) - double(lineCount) * h / 8 + double(line) * h;
    // Clamping comes before the cast, since converting a double that the integer can't hold is
    // undefined.
    return ClampToInt32(int64_t(std::trunc(std::clamp(y, -2147483648.0, 2147483647.0))));
}

void CScorePainter::DrawLyric(int32_t x, int32_t code, int32_t line, int32_t lineCount,
                              std::string_view text) {
    if (!m_dc)
        return;
    const CTextData data{std::string(text), kStyleLyric};
    CTextDataDrawer drawer(*m_dc, data, m_textStyles, m_zoom, true);
    if (!drawer.HasStyle())
        return;
    // Monochrome output replaces the style's colour with 0.
    PushTextColor(m_monochrome ? 0 : drawer.GetColour());
    drawer.DrawLines(DevX(x), TextLineY(code, line, lineCount));
    PopTextColors(1);
}

// Fills the stretch from x0 to x1 with copies of a short text, drawn as one long string. The last
// copy may begin anywhere up to x1 and so can reach past it.
void CScorePainter::DrawLyricFill(int32_t x0, int32_t x1, int32_t code, int32_t line, int32_t lineCount,
                                  std::string_view fill, bool snap) {
    if (!m_dc || fill.empty())
        return;
    const CTextData one{std::string(fill), kStyleLyric};
    CTextDataDrawer measure(*m_dc, one, m_textStyles, m_zoom, false);
    if (!measure.HasStyle())
        return;
    // A fill without width counts as one pixel wide, so that the count stays finite.
    const int64_t t = std::max(1, measure.GetLineExtent(0));
    int64_t l = DevX(x0);
    int64_t r = DevX(x1);
    // Rounds down to a multiple of t for negative values too, where plain division would round
    // towards zero: with t = 5, -7 gives -10.
    const auto floorMultiple = [t](int64_t v) { return (v >= 0 ? v / t : -((-v + t - 1) / t)) * t; };
    // Snapping puts copies on a grid shared by all fills of the same width, whatever their x0.
    // With t = 5, a stretch from 12 to 33 becomes 15 to 30. A start already on the grid still
    // moves on by one full step.
    if (snap) {
        l = floorMultiple(l) + t;
        r = floorMultiple(r);
    }
    // The 1 counts the copy at l itself: 15 to 30 with t = 5 gives four copies, at 15, 20, 25 and
    // 30.
    int64_t count = (r - l) / t + 1;
    // A stretch too short for a grid point can give zero or less, as 12 to 13 does with t = 5; a
    // snapped fill still shows one copy.
    if (snap)
        count = std::max<int64_t>(count, 1);
    if (count <= 0)
        return;
    // Copies beyond the device's width would draw nothing more.
    count = std::min<int64_t>(count, 100000);
    std::string repeated;
    repeated.reserve(fill.size() * size_t(count));
    for (int64_t i = 0; i < count; ++i)
        repeated += fill;
    const CTextData data{repeated, kStyleLyric};
    CTextDataDrawer drawer(*m_dc, data, m_textStyles, m_zoom, false);
    PushTextColor(m_monochrome ? 0 : drawer.GetColour());
    drawer.DrawLines(ClampToInt32(l), TextLineY(code, line, lineCount));
    PopTextColors(1);
}
