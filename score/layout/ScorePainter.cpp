/*
 * Places pages and staff lines on one canvas and answers where a staff position or a pixel lies on
 * it. A layout pass runs ResetLayout, AddPage, AddStaffLine and ComputeReferenceSpacing, filling
 * m_pages and the two index maps that the later queries read. Staff records keep device values
 * computed at the zoom in force when they were added, while page records stay in page units and
 * are scaled on each query, so a zoom change needs a new layout pass. SetCurrentStaffLine picks
 * the record that the conversions work from. Begin supplies the drawing context and colours, and
 * the push and pop calls belong between it and End.
 */
#include "score/layout/ScorePainter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/PainterSettings.h"
#include "score/model/PropertiesOwner.h"

namespace {

// Only these selector bits of a position word are compared; fine codes carry them 8 bits higher.
constexpr int32_t kSelectorMask = 0x2F0000;
// Selectors sit above the 16-bit staff position in a word: 0x208005 is position 0x8005 on the
// staff above the current one. SelectorRecord treats a value other than the two neighbour
// selectors as the current staff.
constexpr int32_t kSelectorBelow = 0x10000;
constexpr int32_t kSelectorAbove = 0x200000;
constexpr int32_t kSelectorThis = 0x80000;

// The new first row of Facing mode starts this far right, so a single right-hand page stands on its side.
constexpr int32_t kFacingRowStartX = 3600;

// The clamp comes before the cast because converting a double outside the int32 range is undefined
// behaviour.
int32_t Trunc(double v) {
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Takes the weighted mean of each of the four bytes separately, rounding down. With weights 1 and
// 2, a byte 0 over a background byte 255 becomes 510 / 3 = 170. The weights must not add up to 0.
ColorRef FadeBytes(ColorRef colour, ColorRef background, int colourWeight, int backgroundWeight) {
    ColorRef result = 0;
    const int total = colourWeight + backgroundWeight;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t c = (colour >> shift) & 0xFF;
        uint32_t b = (background >> shift) & 0xFF;
        result |= ((c * colourWeight + b * backgroundWeight) / total) << shift;
    }
    return result;
}

} // namespace

CScorePainter::CScorePainter(const CETextStyleMgr* textStyles) : m_textStyles(textStyles) {}

CScorePainter::~CScorePainter() = default;

void CScorePainter::SetDocument(CDocumentContext* document) {
    m_fontCache.SetDocument(document);
}

uint32_t CScorePainter::GetProgramPreference(int32_t id) const {
    if (!m_programSettings)
        return 0u;
    // The catalogue registers each preference with its own kind (colours as numbers, switches such as "Print
    // note values" as booleans); the value is read with the getter of that kind.
    if (const uint32_t value = m_programSettings->GetPreferenceDword(id))
        return value;
    // Also reached when the numeric getter answered 0, so a switch gets its second read here.
    return m_programSettings->GetPreferenceBool(id) ? 1u : 0u;
}

// Set the zoom before this call, since the symbol line width is worked out here: 60 page units in
// device pixels, but at least 1. At zoom 10 that is 6 pixels; at zoom 1 it would be 0 and becomes
// 1.
void CScorePainter::Begin(IDrawContext* dc, bool monochrome, bool printing) {
    m_dc = dc;
    m_printing = printing;
    auto read = [this](int32_t id) {
        return m_programSettings ? m_programSettings->GetPreferenceDword(id) : 0u;
    };
    m_defaultColour = read(ScoreColourSetting::Default);
    for (int i = 0; i < 18; ++i)
        m_colours[i] = read(kScoreColourTableSettings[i]);
    m_monochrome = monochrome;
    m_symbolLineWidth = std::max(1, Trunc(m_zoom * 60 / 100));
    m_fontCache.ReleaseFonts();
}

void CScorePainter::End() {
    // The fonts belong to the pass's context, which may be gone before the next pass begins: they are
    // deleted while it still exists.
    m_fontCache.Detach();
    // Pop everything before End: once m_dc is null the pop methods return at once and leave their
    // entries on the stacks.
    m_dc = nullptr;
}

// A pop without a matching push leaves the origin as it is. Only the x origin is stacked; a caller
// that moves originY has to restore it itself.
void CScorePainter::PopOrigin() {
    if (m_originStack.empty())
        return;
    m_originX = m_originStack.back();
    m_originStack.pop_back();
}

int32_t CScorePainter::Dev(int64_t v) const {
    return Trunc(static_cast<double>(v) * m_zoom / 100);
}

// The current page and staff indexes are not reset here. While m_pages is empty, the bounds check
// in RecordAt turns them into "no record".
void CScorePainter::ResetLayout(uint32_t mode) {
    m_pages.clear();
    m_staffLineIndex.clear();
    m_pageIndex.clear();
    m_originX = m_originY = 0;
    // Every mode except Single starts 3600 units in on both axes, not just Facing.
    m_nextPageX = m_nextPageY = mode == kLayoutSingle ? 0 : kFacingRowStartX;
    m_canvasRight = m_canvasBottom = 0;
    m_rowHeight = 0;
    m_pagesInRow = 0;
    m_layoutMode = mode;
}

// Puts the page at the cursor (m_nextPageX, m_nextPageY), then moves the cursor to where the
// following page goes. The drawing origin is left inside the margins and under the title blocks,
// ready for the first AddStaffLine.
void CScorePainter::AddPage(const PainterPageDesc& page) {
    m_originX = ClampToInt32(int64_t{m_nextPageX} + page.leftMargin);
    m_originY = ClampToInt32(int64_t{m_nextPageY} + page.topMargin + page.titleHeight + page.subtitleHeight);
    m_currentPage = static_cast<uint32_t>(m_pages.size());
    // No staff is current until AddStaffLine or SetCurrentStaffLine picks one, so conversions that
    // need a record answer 0 here.
    m_currentStaff = 0xFFFFFFFF;
    m_pageIndex[page.page] = m_currentPage;
    PainterPageRecord record;
    record.left = m_nextPageX;
    record.top = m_nextPageY;
    record.right = ClampToInt32(int64_t{m_nextPageX} + page.width);
    record.bottom = ClampToInt32(int64_t{m_nextPageY} + page.height);
    record.topMargin = page.topMargin;
    record.leftMargin = page.leftMargin;
    record.bottomMargin = page.bottomMargin;
    record.rightMargin = page.rightMargin;
    m_pages.push_back(std::move(record));
    m_canvasBottom = std::max(m_canvasBottom, m_pages.back().bottom);
    m_canvasRight = std::max(m_canvasRight, m_pages.back().right);
    m_rowHeight = std::max(m_rowHeight, page.height);
    ++m_pagesInRow;

    // The step down to the next row is the tallest page of this row plus three gaps. With the gap
    // at 457, a row 10000 high moves the cursor by 11371.
    const int64_t rowStep = int64_t{3} * m_pageGap + m_rowHeight;
    switch (m_layoutMode) {
    case kLayoutHorizontal:
        m_nextPageX = ClampToInt32(int64_t{m_nextPageX} + page.width + 3 * m_pageGap);
        break;
    // Each page is a row of its own. The row height returns to 0 so that a tall page does not
    // widen the steps after later, shorter ones.
    case kLayoutVertical:
    case kLayoutLongView:
        m_nextPageY = ClampToInt32(m_nextPageY + rowStep);
        m_rowHeight = 0;
        break;
    case kLayoutFacing:
        // m_pagesInRow already counts the page just added, so a row closes after its second page,
        // or after its first when that page is of kind 1 or 3.
        if (page.kind == 1 || page.kind == 3 || m_pagesInRow >= 2) {
            m_nextPageX = kFacingRowStartX;
            m_nextPageY = ClampToInt32(m_nextPageY + rowStep);
            m_pagesInRow = 0;
            m_rowHeight = 0;
        } else {
            m_nextPageX = ClampToInt32(int64_t{m_nextPageX} + page.width + 3 * m_pageGap);
        }
        break;
    case kLayoutSingle:
        // The pages lie on top of each other at (0, 0), so the canvas extent becomes the largest
        // width and height among them.
        m_nextPageX = m_nextPageY = 0;
        m_pagesInRow = 0;
        m_rowHeight = 0;
        break;
    default:
        break;
    }
}

// Appends a record to the current page and uses m_originY as a running cursor in page units: down
// by the space above, then by the staff height and the space below. Staff lines must therefore
// come in top-to-bottom order, while their page is still the current one.
void CScorePainter::AddStaffLine(const PainterStaffLineDesc& desc) {
    if (m_pages.empty()) {
        assert(!"AddStaffLine before AddPage");
        return;
    }
    PainterPageRecord& page = m_pages[m_currentPage];
    m_currentStaff = static_cast<uint32_t>(page.staffs.size());
    m_staffLineIndex[desc.staffLine] = {m_currentPage, m_currentStaff};
    page.staffs.emplace_back();
    PainterStaffRecord& r = page.staffs.back();
    m_originY = ClampToInt32(int64_t{m_originY} + desc.spaceAbove);
    r.originX = ClampToInt32(int64_t{m_originX} + desc.indent);
    r.topY = Dev(m_originY);
    // At least 2 pixels, so that half a space is at least one pixel and neighbouring staff
    // positions keep different y values however small the zoom is.
    r.spacing = std::max(2, Dev(desc.lineSpacing));
    // Neither truncated nor held at the minimum of 2: line spacing 250 at zoom 1 gives 2.5 here
    // and 2 in spacing. The ...Exact conversions use this value.
    r.spacingExact = m_zoom * desc.lineSpacing / 100;
    r.systemStaffCount = desc.systemStaffCount;
    r.staffNumber = desc.staffNumber;
    r.partiallyHidden = desc.partiallyHidden;
    r.visibleRanges = desc.visibleRanges;
    r.topCode = desc.topCode;
    r.bottomCode = desc.bottomCode;
    r.spaceAbove = Dev(desc.spaceAbove);
    r.spaceBelow = Dev(desc.spaceBelow);
    r.flags = (desc.joinsAbove ? 4 : 0) | (desc.joinsAcrossHidden ? 8 : 0) | (desc.firstInSystem ? 1 : 0) |
              (desc.lastInSystem ? 2 : 0);
    r.width = desc.width;
    r.ossia = desc.ossia;
    r.ossiaRegions = desc.ossiaRegions;
    r.topPageY = m_originY;
    // Position codes count half spaces, hence the division by 2. The default codes 0x8008 and
    // 0x8000 are 8 apart, which makes the staff four line spacings high.
    const int64_t height = (int64_t{desc.topCode} - desc.bottomCode) * desc.lineSpacing / 2;
    r.bottomPageY = ClampToInt32(m_originY + height);
    m_originY = ClampToInt32(m_originY + height + desc.spaceBelow);
}

// Averages the staff spacings after leaving out every staff at the smallest or the largest value.
// Spacings 8, 10, 12 and 14 give (10 + 12) / 2 = 11. When nothing lies in between, as with 8, 8
// and 12, the smallest is taken. Call it after the last AddStaffLine, because PrepareFonts passes
// the result to the font cache.
void CScorePainter::ComputeReferenceSpacing() {
    bool any = false;
    int32_t smallest = 0;
    int32_t largest = 0;
    for (const PainterPageRecord& page : m_pages) {
        for (const PainterStaffRecord& staff : page.staffs) {
            smallest = any ? std::min(smallest, staff.spacing) : staff.spacing;
            largest = any ? std::max(largest, staff.spacing) : staff.spacing;
            any = true;
        }
    }
    if (!any) {
        // Without staves the reference goes back to its initial value, so no figure from an
        // earlier layout remains.
        m_referenceSpacing = 0x7FFFFFFF;
        return;
    }
    int64_t sum = 0;
    int64_t count = 0;
    for (const PainterPageRecord& page : m_pages) {
        for (const PainterStaffRecord& staff : page.staffs) {
            if (staff.spacing != smallest && staff.spacing != largest) {
                sum += staff.spacing;
                ++count;
            }
        }
    }
    m_referenceSpacing = count > 0 ? static_cast<int32_t>(sum / count) : smallest;
}

const CStaffLine* CScorePainter::SetCurrentStaffLine(const CStaffLine* staffLine) {
    // A staff line that was never added leaves the current page and staff as they are.
    auto it = m_staffLineIndex.find(staffLine);
    if (it != m_staffLineIndex.end()) {
        m_currentPage = it->second.first;
        m_currentStaff = it->second.second;
        m_currentStaffLine = staffLine;
    }
    // The argument comes back whether or not it was found, so the return value does not tell a
    // caller that the staff line is unknown.
    return staffLine;
}

// The bounds check also catches the "no staff" index 0xFFFFFFFF. The pointer refers into the
// page's vector, so adding another staff line or resetting the layout can invalidate it.
const PainterStaffRecord* CScorePainter::RecordAt(uint32_t page, uint32_t staff) const {
    if (page >= m_pages.size() || staff >= m_pages[page].staffs.size())
        return nullptr;
    return &m_pages[page].staffs[staff];
}

const PainterStaffRecord* CScorePainter::GetCurrentStaffRecord() const {
    return RecordAt(m_currentPage, m_currentStaff);
}

// Overwrites the x origin without saving it; call PushOrigin first if the old one is needed again.
// Without a current record the origin stays as it is.
int32_t CScorePainter::UseStaffOrigin() {
    if (const PainterStaffRecord* r = GetCurrentStaffRecord())
        m_originX = r->originX;
    return m_originX;
}

int32_t CScorePainter::GetLineSpacing() const {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    return r ? r->spacing : 0;
}

tagLayoutRect CScorePainter::GetCurrentStaffRect() const {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!r)
        return {};
    return {r->originX, r->topPageY, ClampToInt32(int64_t{r->originX} + r->width), r->bottomPageY};
}

void CScorePainter::SetVisibleRanges(const std::vector<VisibleRange>& ranges) {
    if (m_currentPage < m_pages.size() && m_currentStaff < m_pages[m_currentPage].staffs.size())
        m_pages[m_currentPage].staffs[m_currentStaff].visibleRanges = ranges;
}

// Replaces the clip in force without saving it, unlike ClipToOssiaRegions. The ranges are relative
// to originX, so the staff's origin must be set first. The viewport origin is added because clip
// rectangles are not shifted by it, whereas drawing coordinates are.
void CScorePainter::ClipToVisibleRanges(const std::vector<VisibleRange>& ranges) {
    if (!m_dc)
        return;
    const DcPoint origin = m_dc->GetViewportOrigin();
    std::vector<DcRect> rects;
    for (const VisibleRange& range : ranges)
        rects.push_back({DevX(range.first) + origin.x, 0, DevX(range.second) + origin.x, 32000});
    m_dc->SetClipRects(rects);
}

void CScorePainter::StoreOssiaRegions(const std::vector<tagOssiaRegion>& regions) {
    if (m_currentPage < m_pages.size() && m_currentStaff < m_pages[m_currentPage].staffs.size())
        m_pages[m_currentPage].staffs[m_currentStaff].ossiaRegions = regions;
}

void CScorePainter::ClipToOssiaRegions(const std::vector<tagOssiaRegion>& regions) {
    if (!m_dc)
        return;
    // Strips reach far above and below any page, and their height still fits an int.
    constexpr int32_t kFar = 1 << 29;
    const DcPoint origin = m_dc->GetViewportOrigin();
    std::vector<DcRect> rects;
    rects.reserve(regions.size());
    for (const tagOssiaRegion& region : regions) {
        rects.push_back({ClampToInt32(int64_t(DevX(region.left)) + origin.x), -kFar,
                         ClampToInt32(int64_t(DevX(region.right)) + origin.x), kFar});
    }
    // The clip has to be saved before it is replaced, or EndOssiaClip would bring back the strips.
    // Each call needs one EndOssiaClip on the same context.
    m_dc->SaveClip();
    m_dc->SetClipRects(rects);
}

void CScorePainter::EndOssiaClip() {
    if (m_dc)
        m_dc->RestoreClip();
}

void CScorePainter::ClearClip() {
    if (m_dc)
        m_dc->ClearClip();
}

// Compares x only and widens the symbol by its own width on both sides, which leaves room for
// parts drawn outside its hit rectangle. A symbol at 100..140 counts as inside a clip starting at
// 170, since 140 + 40 = 180, but not inside one starting at 190. A null argument counts as inside.
// The hit rectangle is relative to originX, the clip is in device pixels.
bool CScorePainter::IsInClip(const CChunkHitRect* hitRect, const tagLayoutRect* clip) const {
    if (!hitRect || !clip)
        return true;
    const int32_t x0 = DevX(hitRect->GetX1());
    const int32_t x1 = DevX(hitRect->GetX2());
    const int64_t w = std::llabs(int64_t{x1} - x0);
    return clip->right >= x0 - w && x1 + w >= clip->left;
}

// Takes page units on the canvas. Right and bottom edges do not belong to the page. The first
// match wins, so in Single mode, where pages overlap, the lowest index is returned.
int32_t CScorePainter::PageAtPoint(int32_t x, int32_t y) const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const PainterPageRecord& p = m_pages[i];
        if (x >= p.left && x < p.right && y >= p.top && y < p.bottom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::pair<int32_t, int32_t> CScorePainter::GetPageOrigin(int32_t page) const {
    if (page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return {0, 0};
    return {m_pages[static_cast<size_t>(page)].left, m_pages[static_cast<size_t>(page)].top};
}

std::pair<int32_t, int32_t> CScorePainter::GetPageDeviceOrigin(int32_t page) const {
    if (page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return {0, 0};
    const PainterPageRecord& p = m_pages[static_cast<size_t>(page)];
    return {Dev(p.left), Dev(p.top)};
}

tagLayoutRect CScorePainter::GetPageDeviceRect(int32_t page) const {
    if (page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return {};
    const PainterPageRecord& p = m_pages[static_cast<size_t>(page)];
    return {Dev(p.left), Dev(p.top), Dev(p.right), Dev(p.bottom)};
}

tagLayoutRect CScorePainter::GetPageFrameRect(int32_t page) const {
    if (page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return {};
    const PainterPageRecord& p = m_pages[static_cast<size_t>(page)];
    const int32_t gap = Dev(m_pageGap);
    // Only the right and bottom sides grow, by the page gap and one more pixel. At zoom 10 the gap
    // of 457 is 45 pixels, so a right edge at 1000 is returned as 1046.
    return {Dev(p.left), Dev(p.top), ClampToInt32(int64_t{gap} + Dev(p.right) + 1),
            ClampToInt32(int64_t{gap} + Dev(p.bottom) + 1)};
}

int32_t CScorePainter::FindPageIndex(const CScorePage* page) const {
    const auto found = m_pageIndex.find(page);
    return found == m_pageIndex.end() ? -1 : static_cast<int32_t>(found->second);
}

// In device pixels and as wide as the whole page, whereas GetCurrentStaffRect gives the staff's
// own width in page units.
tagLayoutRect CScorePainter::GetStaffBox() const {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!r)
        return {};
    const PainterPageRecord& p = m_pages[m_currentPage];
    return {Dev(p.left), r->topY, Dev(p.right), StaffPosToY(r->bottomCode)};
}

// Makes the staff line current and leaves it so afterwards. For an unknown staff line the point
// belongs to the staff that was current before. GetStaffHeight behaves the same way in both
// respects.
std::pair<int32_t, int32_t> CScorePainter::GetStaffLabelPoint(const CStaffLine* staffLine) {
    SetCurrentStaffLine(staffLine);
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!r)
        return {0, 0};
    return {Dev(m_pages[m_currentPage].left) + 10, r->topY - r->spaceAbove};
}

int32_t CScorePainter::GetStaffHeight(const CStaffLine* staffLine) {
    SetCurrentStaffLine(staffLine);
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!r)
        return 0;
    // Half spaces are halved to whole spaces before multiplying: codes 8 apart with spacing 10
    // give 40 pixels, and an odd difference loses its last half space.
    return ClampToInt32((int64_t{r->topCode} - r->bottomCode) / 2 * r->spacing);
}

// Counts half spaces down from the top line. With topY 100, spacing 10 and topCode 0x8008, y 110
// is 2 steps down and gives 0x8006. Above the top line trunc rounds the negative count towards
// zero, which the added 1 makes up for: y 90 gives steps -1 and 0x800A. The mask leaves the
// selector bits clear for the caller to set.
int32_t CScorePainter::YToStaffPos(int32_t y, uint32_t page, uint32_t staff) const {
    const PainterStaffRecord* r = RecordAt(page, staff);
    if (!r) {
        assert(!"position conversion without a staff record");
        return 0;
    }
    const double d = static_cast<double>(y) - r->topY;
    const double h = std::max(1.0, r->spacing * 0.5);
    const int64_t steps = static_cast<int64_t>(std::trunc(d / h + 0.5));
    return static_cast<int32_t>(((y < r->topY ? 1 : 0) + int64_t{r->topCode} - steps) & 0xFFFF);
}

// Like YToStaffPos, but in whole spaces, two codes at a time. From the top line down the answer
// therefore stays on lines: with topY 100, spacing 10 and topCode 0x8008, y 112 gives trunc(1.2 +
// 0.5) = 1 space and 0x8006.
int32_t CScorePainter::YToLinePos(int32_t y, uint32_t page, uint32_t staff) const {
    const PainterStaffRecord* r = RecordAt(page, staff);
    if (!r) {
        assert(!"position conversion without a staff record");
        return 0;
    }
    const double d = static_cast<double>(y) - r->topY;
    const double h = std::max(1, r->spacing);
    const int64_t lines = static_cast<int64_t>(std::trunc(d / h + 0.5));
    return static_cast<int32_t>(((y < r->topY ? 1 : 0) + int64_t{r->topCode} - 2 * lines) & 0xFFFF);
}

int32_t CScorePainter::YToLinePosCurrent(int32_t y) const {
    return YToLinePos(y, m_currentPage, m_currentStaff) | kSelectorThis;
}

// Finds the position for y on the current staff or, if allowed, on a direct neighbour, and marks
// the chosen staff in the selector bits. The position is counted on the chosen staff, so word and
// selector belong together.
int32_t CScorePainter::YToStaffPosNear(int32_t y, bool allowNeighbours, int32_t preferred) const {
    const PainterStaffRecord* current = GetCurrentStaffRecord();
    if (!current) {
        assert(!"position conversion without a staff record");
        return 0;
    }
    const int32_t p = YToStaffPos(y, m_currentPage, m_currentStaff);
    if (!allowNeighbours)
        return p | kSelectorThis;
    const auto& staffs = m_pages[m_currentPage].staffs;
    // A neighbour counts only within the same printed system and with the next staff number; a gap
    // in the numbers rules it out. The staff above is tried first.
    if (m_currentStaff > 0 && (current->flags & 1) == 0 &&
        staffs[m_currentStaff - 1].staffNumber + 1 == current->staffNumber) {
        const int32_t q = YToStaffPos(y, m_currentPage, m_currentStaff - 1);
        // The staff above takes over once y is higher than position 0x8000 on it. If it is already
        // the preferred one, it keeps y as long as that lies above 0x8008 on the current staff,
        // which stops the choice from flipping in the space between. The staff below mirrors this.
        if ((preferred == kSelectorAbove && p > 0x8008) || q > 0x8000)
            return q | kSelectorAbove;
    }
    if (m_currentStaff + 1 < staffs.size() && (current->flags & 2) == 0 &&
        staffs[m_currentStaff + 1].staffNumber == current->staffNumber + 1) {
        const int32_t q = YToStaffPos(y, m_currentPage, m_currentStaff + 1);
        if ((preferred == kSelectorBelow && p < 0x8000) || q < 0x8008)
            return q | kSelectorBelow;
    }
    return p | kSelectorThis;
}

// Builds a fine code: the staff position word times 256, plus the rest of the way to the next
// position in 256ths. With topY 100, spacing 10 and topCode 0x8008, y 108 finds position 0x8006 at
// y 110, and 2 of 5 pixels give 2 * 256 / 5 = 102, so the code's lower part is 0x800666. A y below
// the found position makes the rest negative and borrows from the position.
int32_t CScorePainter::YToPosCode(int32_t y, bool allowNeighbours, int32_t previousCode) const {
    if (!GetCurrentStaffRecord()) {
        assert(!"position conversion without a staff record");
        return 0;
    }
    const int32_t p = YToStaffPosNear(y, allowNeighbours, previousCode >> 8);
    const int64_t e = StaffPosToY(p);
    // One position lower has the larger y, so this is the height of half a space in pixels. It is
    // 0 when both positions clamp to the same y, which would otherwise divide by zero.
    int64_t denominator = StaffPosToY(p - 1) - e;
    if (denominator == 0)
        denominator = 1;
    return ClampToInt32(((e - y) << 8) / denominator + int64_t{p} * 256);
}

const PainterStaffRecord* CScorePainter::SelectorRecord(int32_t selectorBits, int32_t& extra) const {
    extra = 0;
    if (m_currentPage >= m_pages.size() || m_currentStaff >= m_pages[m_currentPage].staffs.size()) {
        assert(!"position conversion without a staff record");
        return nullptr;
    }
    const auto& staffs = m_pages[m_currentPage].staffs;
    // Signed and wider than the index, so that stepping up from staff 0 gives -1 instead of
    // wrapping round.
    int64_t b = m_currentStaff;
    const int32_t selector = selectorBits & kSelectorMask;
    if (selector == kSelectorBelow)
        ++b;
    else if (selector == kSelectorAbove)
        --b;
    // Past the first or last staff of the page there is no record to use. The edge staff stands
    // in, and extra moves the result out by its space above or below.
    if (b < 0) {
        extra = -staffs.front().spaceAbove;
        b = 0;
    } else if (b >= static_cast<int64_t>(staffs.size())) {
        extra = staffs.back().spaceBelow;
        b = static_cast<int64_t>(staffs.size()) - 1;
    }
    return &staffs[static_cast<size_t>(b)];
}

int32_t CScorePainter::StaffPosToY(int32_t word) const {
    int32_t extra = 0;
    const PainterStaffRecord* r = SelectorRecord(word, extra);
    if (!r)
        return 0;
    // Positive steps go down the page. With topY 100, spacing 10 and topCode 0x8008, word 0x8006
    // is 2 steps and gives y 110. Multiplying by the spacing before halving keeps odd spacings
    // exact over an even number of steps.
    const int64_t steps = int64_t{r->topCode} - (word & 0xFFFF);
    return ClampToInt32(r->topY + steps * r->spacing / 2 + extra);
}

int32_t CScorePainter::PosCodeToY(int32_t code) const {
    int32_t extra = 0;
    const PainterStaffRecord* r = SelectorRecord(code >> 8, extra);
    if (!r)
        return 0;
    // The offset beyond the page is counted again on top of the coarse result, as the layout expects.
    const int64_t fine = int64_t{r->spacing / 2} * (code & 0xFF) / 255;
    return ClampToInt32(StaffPosToY(code >> 8) - fine + extra);
}

int32_t CScorePainter::StepToLayoutY(int32_t steps) const {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!r)
        return 0;
    // Steps count up from the bottom line, so they are turned into half spaces down from the top.
    // With topY 100, spacing 10 and codes 8 apart, step 2 lies 6 half spaces down at y 130, which
    // at zoom 50 becomes 260.
    const int64_t y = r->topY + (int64_t{r->topCode} - r->bottomCode - steps) * r->spacing / 2;
    const int64_t zoom = std::max<int64_t>(1, int64_t(std::clamp(std::trunc(m_zoom), -1e9, 1e9)));
    return ClampToInt32(y * 100 / zoom);
}

// Uses the untruncated spacing, so rounding does not add up over many steps. topY and extra are
// still whole pixels.
double CScorePainter::StaffPosToYExact(int32_t word) const {
    int32_t extra = 0;
    const PainterStaffRecord* r = SelectorRecord(word, extra);
    if (!r)
        return 0;
    return r->topY + (static_cast<double>(r->topCode) - (word & 0xFFFF)) * r->spacingExact * 0.5 + extra;
}

double CScorePainter::PosCodeToYExact(int32_t code) const {
    int32_t extra = 0;
    const PainterStaffRecord* r = SelectorRecord(code >> 8, extra);
    if (!r)
        return 0;
    // Half a space is truncated to whole pixels first, so the fine part is 0 while half a space is
    // smaller than one pixel.
    const int64_t fine = int64_t{Trunc(r->spacingExact * 0.5)} * (code & 0xFF) / 255;
    return StaffPosToYExact(code >> 8) - static_cast<double>(fine) + extra;
}

ColorRef CScorePainter::GetTableColour(int index) const {
    return index >= 0 && index < 18 ? m_colours[index] : 0;
}

// The first matching state decides the colour, so the order of the tests is the order of
// precedence: an erased symbol ignores its selection, and a hidden one its explicit colour. Table
// entries 0 to 3 are the voices, 4 is hidden without a voice and 5 to 8 are hidden by voice. The
// monochrome setting is not looked at here; SymbolState::Black is what forces black, and it also
// skips the fading.
ColorRef CScorePainter::ColorFor(int32_t voice, uint32_t flags, ColorRef colour) const {
    // Voices outside -1..3 come from damaged files; they are clamped before indexing the colour table.
    voice = std::clamp(voice, -1, 3);
    if (flags & SymbolState::Black)
        return 0;
    const bool byVoice = voice != -1 && m_colourByVoice;
    ColorRef chosen;
    if (flags & SymbolState::Erase)
        chosen = m_colours[12];
    else if (flags & SymbolState::HighlightedVerticalEvent)
        chosen = m_colours[11];
    else if (flags & SymbolState::Highlighted)
        chosen = m_colours[10];
    else if (flags & SymbolState::Selected)
        chosen = m_colours[9];
    else if (flags & SymbolState::Slur)
        chosen = m_colours[17];
    else if (flags & SymbolState::Hidden)
        chosen = byVoice ? m_colours[5 + voice] : m_colours[4];
    else if (flags & SymbolState::ExplicitColour)
        chosen = colour;
    else
        chosen = byVoice ? m_colours[voice] : m_defaultColour;
    // Hidden, Slur, ExplicitColour and HighlightedVerticalEvent are not in this set, so on their
    // own they are drawn faded.
    const uint32_t fullStrength =
        SymbolState::Selected | SymbolState::Highlighted | SymbolState::FullStrength | SymbolState::Erase;
    // One part colour to two parts of entry 12, which is also the erase colour.
    if ((flags & fullStrength) == 0)
        chosen = FadeBytes(chosen, m_colours[12], 1, 2);
    return chosen;
}

ColorRef CScorePainter::FaintDefaultColor() const {
    return FadeBytes(m_defaultColour, m_colours[12], 1, 7);
}

// SelectPen hands back the pen it replaces, and that one is stacked so that PopPens can select it
// again. The result is the number of pens pushed: 0 without a context, when nothing is stacked.
// The brush, text colour and raster mode versions work the same way.
int CScorePainter::PushPen(ColorRef colour, int32_t width, PenStyle style) {
    if (!m_dc)
        return 0;
    m_penStack.push_back(m_dc->SelectPen({colour, width, style}));
    return 1;
}

int CScorePainter::PushBrush(ColorRef colour) {
    if (!m_dc)
        return 0;
    m_brushStack.push_back(m_dc->SelectBrush(colour));
    return 1;
}

int CScorePainter::PushTextColor(ColorRef colour) {
    if (!m_dc)
        return 0;
    m_textColourStack.push_back(m_dc->SetTextColor(colour));
    return 1;
}

int CScorePainter::PushRop2(RasterMode mode) {
    if (!m_dc)
        return 0;
    m_rop2Stack.push_back(m_dc->SetRasterMode(mode));
    return 1;
}

// Adds one entry to each of the pen, brush and text colour stacks, so a single PopChunkColors(1)
// undoes it.
int CScorePainter::PushColors(ColorRef colour) {
    if (!m_dc)
        return 0;
    PushPen(colour, 0, PenStyle::Solid);
    PushBrush(colour);
    PushTextColor(colour);
    return 1;
}

int CScorePainter::PushChunkColors(uint32_t flags, int32_t voice, ColorRef colour) {
    return PushColors(ColorFor(voice, flags, colour));
}

// Restores in reverse order and stops early when the stack runs out, so too large a count does no
// harm. The result is 1 even if fewer than n pens were there.
int CScorePainter::PopPens(int n) {
    if (!m_dc)
        return 0;
    for (; n > 0 && !m_penStack.empty(); --n) {
        m_dc->SelectPen(m_penStack.back());
        m_penStack.pop_back();
    }
    return 1;
}

int CScorePainter::PopBrushes(int n) {
    if (!m_dc)
        return 0;
    for (; n > 0 && !m_brushStack.empty(); --n) {
        m_dc->SelectBrush(m_brushStack.back());
        m_brushStack.pop_back();
    }
    return 1;
}

int CScorePainter::PopTextColors(int n) {
    if (!m_dc)
        return 0;
    for (; n > 0 && !m_textColourStack.empty(); --n) {
        m_dc->SetTextColor(m_textColourStack.back());
        m_textColourStack.pop_back();
    }
    return 1;
}

int CScorePainter::PopRop2(int n) {
    if (!m_dc)
        return 0;
    for (; n > 0 && !m_rop2Stack.empty(); --n) {
        m_dc->SetRasterMode(m_rop2Stack.back());
        m_rop2Stack.pop_back();
    }
    return 1;
}

// Takes n entries from each of the three stacks. A pen or brush pushed on its own after PushColors
// must be popped first, or it would be taken in place of the colour's entry.
int CScorePainter::PopChunkColors(int n) {
    if (!m_dc)
        return 0;
    PopTextColors(n);
    PopBrushes(n);
    PopPens(n);
    return 1;
}

// A negative spacing stands for the current staff's, which is 0 when no staff is current. An
// explicit 0 is passed on as it is.
void CScorePainter::PrepareFonts(int32_t spacing) {
    if (spacing < 0)
        spacing = GetLineSpacing();
    m_fontCache.Prepare(m_dc, spacing, m_referenceSpacing, m_zoom);
}
