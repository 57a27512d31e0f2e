/*
 * Builds and spaces one printed system from the columns added to it, whose visible measures decide
 * which staves get a staff line. AddColumn has to run first: the first column supplies margin and
 * indents, and BuildStaffLines reads the shown flags gathered there. Spacing, height and staff
 * records all walk the staff lines, so those must be built before them. Spacing results go back
 * into the CSystem objects as laid-out, leading and trailing widths. The line owns its staff
 * lines, holds plain pointers to its systems and page, and borrows staff records from a pool by
 * index.
 */
#include "score/layout/SystemLine.h"

#include <algorithm>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/StaffRecord.h"
#include "score/layout/StaffRecordPool.h"
#include "score/model/BarlineChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Barline kinds that open a repeat.
bool OpensRepeat(const CBarlineChunk* barline) {
    if (!barline)
        return false;
    const int32_t type = barline->GetParam(CBarlineChunk::ParamType);
    return type == CBarlineChunk::TypeRepeatStart || type == CBarlineChunk::TypeRepeatBoth ||
           type == CBarlineChunk::TypeDoubleRepeatStart || type == CBarlineChunk::TypeFinalRepeatStart;
}

// Follows the system manager's order, so the answer may stand on another printed line. A system
// the manager does not list gives null, because NotFound plus one must not serve as an index.
CSystem* SystemAfter(const CSystem* system) {
    if (!system || !system->GetSystemManager())
        return nullptr;
    const CSystemManager* grid = system->GetSystemManager();
    const int index = grid->IndexOfSystem(system);
    return index == CSystemManager::NotFound ? nullptr : grid->GetSystem(index + 1);
}

} // namespace

CSystemLine::CSystemLine(CStaffRecordPool* staffRecordPool) : m_staffRecordPool(staffRecordPool) {
    m_staffLines.reserve(10);
    m_columns.reserve(10);
}

// The borrowed records are returned here, so the pool has to outlive the line.
CSystemLine::~CSystemLine() {
    ReleaseStaffRecords();
}

// The list is emptied as well, so a second call cannot release the same index twice.
void CSystemLine::ReleaseStaffRecords() {
    if (m_staffRecordPool) {
        for (const int32_t index : m_staffRecords)
            m_staffRecordPool->Release(index);
    }
    m_staffRecords.clear();
}

// i is a position among this line's records; the number stored there is the pool's index, which
// may be quite different.
const CStaffRecord* CSystemLine::GetStaffRecord(int i) const {
    if (!m_staffRecordPool || i < 0 || size_t(i) >= m_staffRecords.size())
        return nullptr;
    return m_staffRecordPool->GetRecord(m_staffRecords[size_t(i)]);
}

// Places the shown staves first, then derives the hidden ones from them. Records keep raw staff
// line pointers, so this has to run again whenever BuildStaffLines has replaced the staff lines.
void CSystemLine::BuildStaffRecords() {
    ReleaseStaffRecords();
    const CSystem* first = GetFirstSystem();
    if (!m_staffRecordPool || !first || !first->GetSystemManager())
        return;
    const std::vector<CStaff*> staves = first->GetSystemManager()->GetStaves();
    std::vector<int32_t> records;
    for (CStaff* staff : staves) {
        const int32_t index = m_staffRecordPool->Allocate();
        if (CStaffRecord* record = m_staffRecordPool->GetRecord(index)) {
            record->SetStaff(staff);
            record->SetPrintedSystem(this);
            record->SetStaffLine(nullptr);
            // A record taken again must not answer hits for a handle another line drew with it.
            record->SetHandleRect({});
        }
        // Pushed even when the pool yields no record, which keeps records parallel to staves; the
        // code below tests for null instead.
        records.push_back(index);
    }
    auto recordOf = [&](size_t staffIndex) { return m_staffRecordPool->GetRecord(records[staffIndex]); };
    auto indexOf = [&](const CStaff* staff) -> size_t {
        for (size_t i = 0; i < staves.size(); ++i)
            if (staves[i] == staff)
                return i;
        return staves.size();
    };

    // The shown staves: the middle of each staff below the top of the stack.
    std::vector<bool> placed(staves.size(), false);
    int64_t y = 0;
    for (size_t b = 0; b < m_staffLines.size(); ++b) {
        const CStaffLine& staffLine = *m_staffLines[b];
        const int32_t height = staffLine.GetStaffHeight();
        // Leaving out the first staff's space above puts y 0 at the top of that staff.
        if (b > 0)
            y += staffLine.GetSpaceAbove();
        // Half the height is added here and the remainder below, so an odd height loses nothing (9
        // splits into 4 and 5). Two staves 40 high, each with 20 above and 30 below, get middles
        // at 20 and 110, and the stack ends at 160.
        y += height / 2;
        const size_t i = indexOf(staffLine.GetStaff());
        if (i < staves.size()) {
            if (CStaffRecord* record = recordOf(i)) {
                record->SetStaffLine(m_staffLines[b].get());
                record->SetPosition(0, int32_t(y));
            }
            placed[i] = true;
        }
        y += height - height / 2 + staffLine.GetSpaceBelow();
    }
    const int64_t finalY = y;

    // Hidden staves: evenly between the shown staves around them (the stack's bottom below the last).
    int64_t lastIndex = 0;
    int64_t lastY = 0;
    if (!m_staffLines.empty())
        lastY = -int64_t(m_staffLines.front()->GetSpaceAbove()) - m_staffLines.front()->GetStaffHeight() / 2;
    for (size_t j = 0; j < staves.size(); ++j) {
        CStaffRecord* record = recordOf(j);
        if (placed[j]) {
            lastIndex = int64_t(j);
            lastY = record ? record->GetY() : lastY;
            continue;
        }
        int64_t nextIndex = int64_t(staves.size());
        int64_t nextY = finalY;
        for (size_t k = j + 1; k < staves.size(); ++k) {
            if (placed[k]) {
                nextIndex = int64_t(k);
                nextY = recordOf(k) ? recordOf(k)->GetY() : finalY;
                break;
            }
        }
        // nextIndex lies beyond j and lastIndex does not, so the divisor is at least 1. With
        // staves 0 and 2 shown at 20 and 110 the step is 45, and hidden staff 1 gets 65.
        const int64_t step = (nextY - lastY) / (nextIndex - lastIndex);
        if (record)
            record->SetPosition(0, int32_t(lastY + step * (int64_t(j) - lastIndex)));
    }

    // Ossia staves keep no record.
    for (size_t i = 0; i < staves.size(); ++i) {
        // Released only now because the passes above look records up by staff index, with ossia
        // staves counted as places in the spread.
        if (staves[i]->GetOssiaKind() != 0)
            m_staffRecordPool->Release(records[i]);
        else
            m_staffRecords.push_back(records[i]);
    }
}

// Null is refused here, which is why other methods use a column's system unchecked. Shown flags
// are indexed by measure row and are only turned on, so a staff visible in one column is shown
// across the whole line.
void CSystemLine::AddColumn(CSystem* system) {
    if (!system)
        return;
    if (m_columns.empty()) {
        m_margin = system->GetProperty(CSystem::PropertySpacing);
        m_leftIndent = system->GetProperty(CSystem::PropertyLeftIndent);
        m_rightIndent = system->GetProperty(CSystem::PropertyRightIndent);
        m_nameOffset = system->GetProperty(CSystem::PropertyNamePosition);
        m_topOffset = system->GetProperty(CSystem::PropertyTopOffset);
    }
    Column column;
    column.system = system;
    m_columns.push_back(column);
    const int count = system->GetMeasureCount();
    if (int(m_shownStaves.size()) < count)
        m_shownStaves.resize(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const CMeasure* measure = system->GetMeasure(i);
        if (measure && measure->IsVisible())
            m_shownStaves[size_t(i)] = true;
    }
    m_height = 0;
    m_storedWidthSum += system->GetStoredWidth();
}

// The sum is taken afresh, so widths stored since AddColumn count. Width 1900 with indents of 100
// together and stored widths 300 and 600 gives content 1800, factor 2 and widths 600 and 1200.
// Fractions are cut, so the columns may add up to slightly less than the content width.
void CSystemLine::DistributeWidth(int32_t width) {
    int64_t sum = 0;
    for (const Column& column : m_columns)
        sum += column.system->GetStoredWidth();
    // A line of zero-width columns keeps its widths: there is nothing to scale.
    if (sum == 0)
        return;
    const int32_t content = width - m_leftIndent - m_rightIndent;
    const double factor = double(content) / double(sum);
    for (Column& column : m_columns)
        column.system->SetLaidOutWidth(int32_t(double(column.system->GetStoredWidth()) * factor));
    m_contentWidth = content;
}

// Destroys the previous staff lines, so pointers from GetStaffLine and those kept in staff records
// become stale.
void CSystemLine::BuildStaffLines() {
    m_staffLines.clear();
    m_height = 0;
    if (m_columns.empty())
        return;
    CSystem* first = m_columns.front().system;
    CScore* score = first->GetScore();
    CChunkHitRectPool* hitPool = score ? &score->GetHitRectPool() : nullptr;
    CChunkPlacementPool* handlePool = score ? &score->GetPlacementPool() : nullptr;
    // The first column sets how many rows are considered; extra rows in later columns get no staff
    // line.
    const int count = first->GetMeasureCount();
    if (int(m_shownStaves.size()) < count)
        m_shownStaves.resize(size_t(count), false);
    bool anyShown = false;
    for (int i = 0; i < count; ++i)
        anyShown = anyShown || m_shownStaves[size_t(i)];
    if (!anyShown) {
        // A line always shows at least the part's first regular staff.
        for (int i = 0; i < count; ++i) {
            const CMeasure* measure = first->GetMeasure(i);
            if (measure && measure->GetStaff() && measure->GetStaff()->GetOssiaKind() == 0) {
                // The flag stays set, so later builds show this staff too. If the part has no
                // regular staff, the line ends up without staff lines.
                m_shownStaves[size_t(i)] = true;
                break;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!m_shownStaves[size_t(i)]) {
            // Hidden rows are written as well, so a shown flag left by an earlier layout does not
            // survive.
            for (const Column& column : m_columns) {
                if (CMeasure* measure = column.system->GetMeasure(i))
                    measure->SetStaffShown(false);
            }
            continue;
        }
        CMeasure* firstMeasure = first->GetMeasure(i);
        auto staffLine = std::make_unique<CStaffLine>(firstMeasure ? firstMeasure->GetStaff() : nullptr, this,
                                                      hitPool, handlePool);
        if (score)
            staffLine->SetOverlayPools(&score->GetVelocityMarkPool(), &score->GetTempoMarkPool());
        for (const Column& column : m_columns) {
            if (CMeasure* measure = column.system->GetMeasure(i)) {
                staffLine->AddMeasure(measure);
                measure->SetStaffShown(true);
            }
        }
        staffLine->EnsureMinimumExtent();
        staffLine->MakeLyricRoom();
        m_staffLines.push_back(std::move(staffLine));
    }
    // This needs a second pass because the staff below exists only once the whole stack is built.
    // Neighbours are shown staves, with null standing for the top or bottom of the line.
    for (size_t i = 0; i < m_staffLines.size(); ++i) {
        const CStaff* above = i > 0 ? m_staffLines[i - 1]->GetStaff() : nullptr;
        const CStaff* below = i + 1 < m_staffLines.size() ? m_staffLines[i + 1]->GetStaff() : nullptr;
        m_staffLines[i]->MarkGroupEnds(above, below);
    }
}

// Summed in 64 bits and clamped, so extreme spacings cannot wrap around. Two staff lines of 90,
// margin 10 and top offset 5 give 205.
int32_t CSystemLine::ComputeHeight() {
    int64_t height = 0;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        height += staffLine->GetTotalHeight();
    height += 2 * int64_t(m_margin) + m_topOffset;
    m_height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    return m_height;
}

// An excess of 100 against 400 of spacing gives factor 0.75, so a space of 50 becomes 37. Cutting
// the fraction takes slightly more than asked, not less. An excess equal to the whole spacing
// reduces the spaces to 0.
void CSystemLine::ShrinkSpacing(int32_t excess) {
    if (m_staffLines.empty())
        return;
    int64_t spacing = 0;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        spacing += int64_t(staffLine->GetSpaceAbove()) + staffLine->GetSpaceBelow();
    // With no spacing to take from, or less than the excess, the line stays as it is.
    if (spacing == 0 || spacing < excess)
        return;
    const double factor = 1.0 - double(excess) / double(spacing);
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        staffLine->SetSpaceAbove(int32_t(staffLine->GetSpaceAbove() * factor));
        staffLine->SetSpaceBelow(int32_t(staffLine->GetSpaceBelow() * factor));
    }
    m_height = 0;
}

// Spacing comes first so that items and handles are built against current leading and trailing
// widths.
int CSystemLine::Relayout(bool lyricsOnly) {
    Respace();
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        staffLine->ClearVelocityMarks();
        staffLine->ClearTempoMarks();
        staffLine->BuildItems(lyricsOnly);
        staffLine->BuildHandles();
    }
    return GetStaffLineCount();
}

void CSystemLine::RecomputeTempoGraph() {
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        staffLine->ClearTempoMarks();
}

// Each end builds on the one before it: clef, key, time, then lead. With u 8, a clef 20 wide and a
// key 10 wide, the first column gets gap 4, clefEnd 24 and keyEnd 34, and its own time signature
// moves timeEnd to 50.
void CSystemLine::SpaceColumnStarts() {
    int32_t u = 0;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        // A tablature staff's lines stand three times as far apart as a staff's.
        const int32_t spacing =
            staffLine->IsTablature() ? staffLine->GetLineSpacing() / 3 : staffLine->GetLineSpacing();
        u = std::max(u, spacing);
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column& column = m_columns[i];
        column.gap = u / 2;
        if (i > 0) {
            // Later columns reserve no clef width: for u 8 they take 4 after the barline, or 16
            // when it opens a repeat.
            column.clefEnd = OpensRepeat(column.system->GetLeftBarline()) ? 2 * column.gap + u : column.gap;
        } else {
            column.clefEnd = 0;
            for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
                column.clefEnd = std::max(column.clefEnd, staffLine->GetClefWidth() + column.gap);
        }
        column.keyEnd = column.clefEnd;
        // Using the widest key over the whole stack lets whatever follows start at the same x on
        // each staff.
        for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
            column.keyEnd = std::max(column.keyEnd, staffLine->GetKeyWidth(int(i)) + column.clefEnd);
        column.timeEnd = column.system->OwnsTimeSignature() ? column.keyEnd + 2 * u : column.keyEnd;
        // In the first column the repeat's room follows the signatures instead of the barline:
        // with u 8, a timeEnd of 50 becomes 58 and lead is 74.
        if (i == 0 && OpensRepeat(column.system->GetLeftBarline())) {
            column.timeEnd += u;
            column.lead = column.timeEnd + 2 * u;
        } else {
            column.lead = column.timeEnd;
        }
        column.system->SetLeadingWidth(column.lead);
    }
}

// Reserves room at the end of the last column for signatures that announce a change on the next
// printed line.
void CSystemLine::SpaceColumnEnds() {
    int32_t u = 0;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        u = std::max(u, staffLine->GetLineSpacing());
    // Cleared before the early returns, so a column that has stopped being the last one keeps no
    // courtesy values.
    for (Column& column : m_columns) {
        column.courtesyTimeEnd = 0;
        column.courtesyKeyEnd = 0;
        column.endInset = 0;
        column.trail = 0;
    }
    if (m_columns.empty())
        return;
    Column& last = m_columns.back();
    const CSystem* next = SystemAfter(last.system);
    // The line that ends the part keeps its systems' trailing widths.
    if (!next)
        return;
    const CTimeSignatureChunk* nextTime = next->GetTimeSignature();
    const CTimeSignatureChunk* lastTime = last.system->GetTimeSignature();
    // A different chunk with the same numerator and denominator is no change, so restating 4/4
    // reserves nothing. Display style 0 takes no room even when the meter does change.
    const bool timeChanges = nextTime && nextTime != lastTime &&
                             (!lastTime || nextTime->GetNumerator() != lastTime->GetNumerator() ||
                              nextTime->GetDenominator() != lastTime->GetDenominator());
    last.courtesyTimeEnd = timeChanges && nextTime->GetDisplayStyle() != 0 ? 2 * u : 0;
    last.courtesyKeyEnd = last.courtesyTimeEnd;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        const int32_t width = staffLine->GetCourtesyKeyWidth();
        if (width > 0)
            last.courtesyKeyEnd = std::max(last.courtesyKeyEnd, width + last.courtesyTimeEnd);
    }
    // The extra half unit is added only when a key takes room. With u 8, a time change and a key
    // 10 wide, the ends are 16 and 26 and the inset is 30; without the key it stays 16.
    last.endInset =
        last.courtesyKeyEnd == last.courtesyTimeEnd ? last.courtesyKeyEnd : last.courtesyKeyEnd + u / 2;
    last.trail = last.endInset;
    // Inner columns still hold trail 0, so this also resets the trailing width of a system that
    // used to end a line.
    for (Column& column : m_columns)
        column.system->SetTrailingWidth(column.trail);
}

CSystem* CSystemLine::GetSystem(int i) const {
    if (i < 0 || size_t(i) >= m_columns.size())
        return nullptr;
    return m_columns[size_t(i)].system;
}

CStaffLine* CSystemLine::GetStaffLine(int i) const {
    if (i < 0 || size_t(i) >= m_staffLines.size())
        return nullptr;
    return m_staffLines[size_t(i)].get();
}

// Compares addresses; a staff line from another printed system gives -1.
int CSystemLine::IndexOfStaffLine(const CStaffLine* staffLine) const {
    for (size_t i = 0; i < m_staffLines.size(); ++i) {
        if (m_staffLines[i].get() == staffLine)
            return int(i);
    }
    return -1;
}

int CSystemLine::CountNonOssiaStaves() const {
    return int(std::count_if(
        m_staffLines.begin(), m_staffLines.end(),
        [](const std::unique_ptr<CStaffLine>& staffLine) { return !staffLine->IsOssiaStaff(); }));
}

CStaffLine* CSystemLine::GetNonOssiaStaffLine(int n) const {
    if (n < 0)
        return nullptr;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        // The order of the tests matters: n drops only on regular staves. For an ossia staff
        // followed by two regular ones, n = 1 finds the third line.
        if (!staffLine->IsOssiaStaff() && n-- == 0)
            return staffLine.get();
    }
    return nullptr;
}

// The first match wins. A null staff matches a line that was built without a staff.
CStaffLine* CSystemLine::FindStaffLine(const CStaff* staff) const {
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        if (staffLine->GetStaff() == staff)
            return staffLine.get();
    }
    return nullptr;
}

bool CSystemLine::StartsWithPageBreak() const {
    const CSystem* first = GetFirstSystem();
    return first && first->LeftBarlineBreaksPage();
}

int32_t CSystemLine::GetTop() {
    return m_page ? m_page->GetLineTop(this) : 0;
}

// Adds up whole staff lines until it meets the one asked for, then steps over its space above.
// Line top 100, top offset 5, margin 10, a first staff line of 90 and 20 above the second put the
// second staff at 225. A staff line not found here gives the bottom of the stack.
int32_t CSystemLine::GetStaffTop(const CStaffLine* staffLine) {
    int64_t y = int64_t(GetTop()) + m_topOffset + m_margin;
    for (const std::unique_ptr<CStaffLine>& line : m_staffLines) {
        if (line.get() == staffLine)
            return int32_t(y + line->GetSpaceAbove());
        y += line->GetTotalHeight();
    }
    return int32_t(y);
}

bool CSystemLine::IsFirstOnPage() const {
    return m_page && m_page->IsFirstLine(this);
}

bool CSystemLine::IsLastOnPage() const {
    return m_page && m_page->IsLastLine(this);
}

bool CSystemLine::IsFirstOfPart() const {
    // IsFirstOnPage is false without a page, so it must stay the first test: it guards the use of
    // m_page after it.
    return IsFirstOnPage() && m_page->IsFirstPage();
}

CSystemLine* CSystemLine::GetPrevLine() const {
    return m_page ? m_page->GetPreviousLine(this, true) : nullptr;
}
