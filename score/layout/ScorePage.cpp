/*
 * Keeps the printed systems of one page in order from top to bottom and answers questions about
 * them. AddLine fills the page during pagination and decides whether a line still fits; positions
 * are later worked out from the order and heights of the lines. Steps to a neighbouring page go
 * through the part's page list, so a page without a part has no neighbours. Hit tests and geometry
 * need a painter and work by making one staff line after another its current one.
 */
#include "score/layout/ScorePage.h"

#include <algorithm>

#include "score/layout/PageTemplate.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"

// The template is copied, so later changes to the part's templates do not reach a page already
// made, and a change of height here stays on this page.
CScorePage::CScorePage(const CPageTemplate& pageTemplate, int32_t pageIndex, CPart* part)
    : m_template(pageTemplate), m_pageIndex(pageIndex), m_part(part) {
    m_lines.reserve(10);
}

// Defined here because the header only declares CSystemLine, and destroying the owned lines needs
// the full type.
CScorePage::~CScorePage() = default;

int32_t CScorePage::GetUsableWidth() const {
    return m_template.width - m_template.leftMargin - m_template.rightMargin;
}

// Only the margins are taken off; the title and composer heights are still included, and AddLine
// counts them when it stacks a further line.
int32_t CScorePage::GetUsableHeight() const {
    return m_template.height - m_template.topMargin - m_template.bottomMargin;
}

bool CScorePage::AddLine(std::unique_ptr<CSystemLine>& line) {
    if (!line)
        return false;
    // Done before the fit test, so a refused line comes back laid out at this page's width. The
    // page that takes it lays it out again at its own.
    line->DistributeWidth(GetUsableWidth());
    line->BuildStaffLines();
    const int64_t usable = GetUsableHeight();
    // With a usable height of 20000, headers of 4572 + 3048 and 8000 already used, a line of 5000
    // needs 20620 and is refused, while one of 4000 needs 19620 and fits. An exact fit is
    // accepted. An empty page skips the test, also for a page break; otherwise a line starting
    // with one would be refused by page after page.
    if (!m_lines.empty()) {
        const int64_t needed =
            int64_t(m_titleHeight) + m_composerHeight + m_usedHeight + line->ComputeHeight();
        if (needed > usable || line->StartsWithPageBreak())
            return false;
    }
    // Takes out just the excess: a line of 21500 on a usable height of 20000 is asked to give up
    // 1500. The height is computed again below, so the used height counts what the line really
    // takes after shrinking.
    if (line->ComputeHeight() > usable)
        line->ShrinkSpacing(int32_t(line->ComputeHeight() - usable));
    m_usedHeight += line->ComputeHeight();
    line->SetPage(this);
    // The raw pointer is needed because the move empties the caller's pointer. Respace runs only
    // when the line knows its page and stands in the list.
    CSystemLine* added = line.get();
    m_lines.push_back(std::move(line));
    added->Respace();
    return true;
}

// Counts the first line alone, which suits a long view that holds the whole part in one line. A
// page without lines keeps its template height.
void CScorePage::FitHeightToContent() {
    if (m_lines.empty())
        return;
    m_template.height = m_composerHeight + m_titleHeight + m_template.bottomMargin + m_template.topMargin +
                        m_lines.front()->ComputeHeight();
}

void CScorePage::RelayoutLines() {
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->Relayout(false);
}

CSystemLine* CScorePage::GetLine(int i) const {
    if (i < 0 || size_t(i) >= m_lines.size())
        return nullptr;
    return m_lines[size_t(i)].get();
}

// The result -1 lets the neighbour searches tell a line from elsewhere apart from the first line,
// which has index 0.
int CScorePage::GetLineIndex(const CSystemLine* line) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].get() == line)
            return int(i);
    }
    return -1;
}

bool CScorePage::IsFirstLine(const CSystemLine* line) const {
    return !m_lines.empty() && m_lines.front().get() == line;
}

bool CScorePage::IsLastLine(const CSystemLine* line) const {
    return !m_lines.empty() && m_lines.back().get() == line;
}

// Sums the heights anew on each call. With a top margin of 3000, headers of 7620 and a first line
// of 5000, the second line's top is 15620.
int32_t CScorePage::GetLineTop(const CSystemLine* line) const {
    int64_t top = int64_t(m_template.topMargin) + m_titleHeight + m_composerHeight;
    for (const std::unique_ptr<CSystemLine>& each : m_lines) {
        if (each.get() == line)
            break;
        top += each->ComputeHeight();
    }
    return int32_t(top);
}

// Looks one page back at most: if the previous page has no lines, the answer is null. A line that
// is not on this page also gives null, even with acrossPages.
CSystemLine* CScorePage::GetPreviousLine(const CSystemLine* line, bool acrossPages) const {
    if (!line)
        return m_lines.empty() ? nullptr : m_lines.back().get();
    const int index = GetLineIndex(line);
    if (index > 0)
        return m_lines[size_t(index) - 1].get();
    if (index == 0 && acrossPages) {
        const CScorePage* previous = GetPreviousPage();
        return previous ? previous->GetPreviousLine(nullptr, false) : nullptr;
    }
    return nullptr;
}

// The index is tested before it is converted to an unsigned type, since -1 would turn into a huge
// value. As in GetPreviousLine, an empty neighbouring page ends the search.
CSystemLine* CScorePage::GetNextLine(const CSystemLine* line, bool acrossPages) const {
    if (!line)
        return m_lines.empty() ? nullptr : m_lines.front().get();
    const int index = GetLineIndex(line);
    if (index >= 0 && size_t(index) + 1 < m_lines.size())
        return m_lines[size_t(index) + 1].get();
    if (index >= 0 && acrossPages) {
        const CScorePage* next = GetNextPage();
        return next ? next->GetNextLine(nullptr, false) : nullptr;
    }
    return nullptr;
}

bool CScorePage::IsFirstPage() const {
    return m_part && m_part->GetFirstPage() == this;
}

CScorePage* CScorePage::GetPreviousPage() const {
    if (!m_part)
        return nullptr;
    const auto& pages = m_part->GetPages();
    // Starts at 1 because the first page has no predecessor. The page is found by its address, not
    // by its stored index.
    for (size_t i = 1; i < pages.size(); ++i) {
        if (pages[i].get() == this)
            return pages[i - 1].get();
    }
    return nullptr;
}

CScorePage* CScorePage::GetNextPage() const {
    if (!m_part)
        return nullptr;
    const auto& pages = m_part->GetPages();
    // Written as i + 1 < size because size - 1 would wrap around on an empty list.
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        if (pages[i].get() == this)
            return pages[i + 1].get();
    }
    return nullptr;
}

void CScorePage::GetSize(int32_t& width, int32_t& height) const {
    width = m_template.width;
    height = m_template.height;
}

std::string CScorePage::GetSizeCaption(const IPropertiesOwner* programSettings) const {
    return m_template.GetSizeCaption(programSettings);
}

bool CScorePage::GetSourceImage(std::string& path, int32_t& imagePage) const {
    return m_part != nullptr && m_part->GetPageImage(m_pageIndex, path, imagePage);
}

// ---- Finding lines

namespace {
// The first line whose first and last columns give values (by key) that enclose n.
template <class Key>
CSystemLine* FindLineEnclosing(const std::vector<std::unique_ptr<CSystemLine>>& lines, int32_t n, Key key) {
    // Only the end columns are compared, and a line without columns is passed over. With lines
    // covering 1 to 4 and 5 to 8, n = 6 gives the second line; where ranges overlap, the earlier
    // line wins.
    for (const std::unique_ptr<CSystemLine>& line : lines) {
        const CSystem* first = line->GetFirstSystem();
        const CSystem* last = line->GetLastSystem();
        if (first != nullptr && last != nullptr && key(*first) <= n && n <= key(*last))
            return line.get();
    }
    return nullptr;
}

// Staff steps 0 to 8 of the own staff, as position words with the own-staff selector.
constexpr int32_t kOwnStaffSelector = 0x80000;
// Both bounds are exclusive: step 0 is the word 0x88000 and step 8 is 0x88008, so a word between
// these two constants lies on the staff.
constexpr int32_t kBelowStepZero = 0x87fff;
constexpr int32_t kAboveStepEight = 0x88009;
} // namespace

CSystemLine* CScorePage::FindLineByBarNumber(int32_t n) const {
    return FindLineEnclosing(m_lines, n, [](const CSystem& system) { return system.GetMeasureNumber(); });
}

CSystemLine* CScorePage::FindLineBySystemIndex(int32_t n) const {
    return FindLineEnclosing(m_lines, n, [](const CSystem& system) { return int32_t(system.GetIndex()); });
}

CSystemLine* CScorePage::FindLineWithSystem(const CSystem* system) const {
    if (system == nullptr)
        return nullptr;
    for (const std::unique_ptr<CSystemLine>& line : m_lines) {
        for (int i = 0; i < line->GetColumnCount(); ++i) {
            if (line->GetSystem(i) == system)
                return line.get();
        }
    }
    return nullptr;
}

// Tries the staff lines in page order and stops at the first hit. The painter converts y against
// its current staff line, so each candidate has to be made current first; the previous one is put
// back on both ways out.
bool CScorePage::FindLineAt(int32_t x, int32_t deviceY, CScorePainter& painter, CStaffLine*& staffLine,
                            CSystemLine*& line) const {
    staffLine = nullptr;
    line = nullptr;
    const CStaffLine* kept = painter.GetCurrentStaffLine();
    for (const std::unique_ptr<CSystemLine>& each : m_lines) {
        for (int i = 0; i < each->GetStaffLineCount(); ++i) {
            CStaffLine* candidate = each->GetStaffLine(i);
            // The x test comes first, so staff lines beside the point never change the painter's
            // state.
            if (candidate == nullptr || x < candidate->GetLeftX() || x > candidate->GetRunningX())
                continue;
            // A staff line the painter does not know has no place to convert y against.
            painter.SetCurrentStaffLine(candidate);
            if (painter.GetCurrentStaffLine() != candidate)
                continue;
            const int32_t word = painter.YToStaffPosNear(deviceY, false, kOwnStaffSelector);
            if (word > kBelowStepZero && word < kAboveStepEight) {
                staffLine = candidate;
                line = each.get();
                painter.SetCurrentStaffLine(kept);
                return true;
            }
        }
    }
    painter.SetCurrentStaffLine(kept);
    return false;
}

bool CScorePage::FindNearestLine(int32_t x, int32_t y, CScorePainter& painter, CStaffLine*& staffLine,
                                 CSystemLine*& line) const {
    staffLine = nullptr;
    line = nullptr;
    int64_t best = 0;
    for (const std::unique_ptr<CSystemLine>& each : m_lines) {
        CStaffLine* nearest = nullptr;
        const int64_t distance = each->FindNearestStaffLine(painter, x, y, nearest);
        // The first staff line found is taken whatever its distance, as best holds no real value
        // until then. The strict comparison keeps the earlier line on a tie.
        if (nearest != nullptr && (staffLine == nullptr || distance < best)) {
            best = distance;
            staffLine = nearest;
            line = each.get();
        }
    }
    return true;
}

// ---- Selection rectangles

bool CScorePage::RectangleMeetsPage(const CScorePainter& painter, int32_t deviceY1, int32_t deviceY2) const {
    // A page the painter has no record of cannot be ruled out by its rows, so it counts as met and
    // its lines are searched.
    const int32_t index = painter.FindPageIndex(this);
    if (index < 0)
        return true;
    // The page's rows with the gap to the next page below it and as much above it.
    const tagLayoutRect sheet = painter.GetPageDeviceRect(index);
    const tagLayoutRect frame = painter.GetPageFrameRect(index);
    // For a sheet from row 100 to 900 and a frame ending at 920 the gap is 20, so rows 80 to 920
    // count: a rectangle from 910 to 1000 meets the page, one from 925 to 1000 does not. The two
    // device rows may come in either order.
    const int64_t gap = std::max<int64_t>(0, int64_t(frame.bottom) - sheet.bottom);
    const int64_t top = int64_t(std::min(sheet.top, sheet.bottom)) - gap;
    const int64_t bottom = int64_t(std::max(sheet.top, sheet.bottom)) + gap;
    return std::max(deviceY1, deviceY2) >= top && std::min(deviceY1, deviceY2) <= bottom;
}

void CScorePage::CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                                       CScorePainter& painter, std::vector<CMeasure*>& measures) const {
    if (!RectangleMeetsPage(painter, deviceY1, deviceY2))
        return;
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->CollectMeasuresInRect(x1, deviceY1, x2, deviceY2, painter, measures);
}

void CScorePage::CollectItemsInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                                    CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                                    std::vector<CChunkHitRect*>& records) const {
    if (!RectangleMeetsPage(painter, deviceY1, deviceY2))
        return;
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->CollectInRect(x1, deviceY1, x2, deviceY2, painter, mode, command, extra, records);
}

// ---- Edits on the lines

void CScorePage::DeleteStaffFrom(COperationTransaction* transaction, const CStaff* staff,
                                 int32_t firstColumn) {
    // A line that starts before firstColumn keeps its staff line even if it contains that column:
    // with firstColumn 6, a line starting at 4 is skipped and one starting at 8 is handled.
    for (const std::unique_ptr<CSystemLine>& line : m_lines) {
        const CSystem* first = line->GetFirstSystem();
        if (first == nullptr || first->GetColumnIndex() < firstColumn)
            continue;
        if (CStaffLine* staffLine = line->FindStaffLine(staff))
            staffLine->DeleteStaff(transaction);
    }
}

void CScorePage::ResetInnerColumns(COperationTransaction* transaction) {
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->ResetInnerColumns(transaction);
}

void CScorePage::TakeGeometry(CScorePainter& painter) {
    painter.PushOrigin();
    for (const std::unique_ptr<CSystemLine>& line : m_lines) {
        for (int i = 0; i < line->GetStaffLineCount(); ++i) {
            CStaffLine* staffLine = line->GetStaffLine(i);
            painter.SetCurrentStaffLine(staffLine);
            // The painter may not accept the staff line as current; taking geometry then would
            // read the place of another one.
            if (staffLine == nullptr || painter.GetCurrentStaffLine() != staffLine)
                continue;
            // Must follow the change of current staff line, since the origin is set for each staff
            // line in turn. The push and pop around the loops undo these changes.
            painter.UseStaffOrigin();
            staffLine->TakeGeometry(painter);
        }
    }
    painter.PopOrigin();
}
