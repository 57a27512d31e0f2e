// The printed system's formatting edits (column widths, indents, name and top offsets), staff insertion
// from a click on a staff line, the staff handles of the Properties mode and the measure selection by
// rectangle.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/StaffRecord.h"
#include "score/layout/StaffRecordPool.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// A staff's role by its ossia kind.
constexpr int32_t kRegularStaff = 0;
// The kind also fixes the row order: an ossia above sits in the row before its staff, an ossia
// below in the row after it. InsertStaff depends on this when it picks a row.
constexpr int32_t kOssiaAbove = 1;
constexpr int32_t kOssiaBelow = 2;

} // namespace

// Hands each system the width it has in the present layout, so the widths now shown become the
// ones set in the score.
void CSystemLine::StoreColumnWidths(COperationTransaction* transaction) {
    for (const Column& column : m_columns) {
        if (column.system)
            column.system->Resize(transaction, column.system->GetLaidOutWidth());
    }
}

// The delta is the change in width of the whole line, shared in proportion to the laid-out widths.
// With a content width of 20000 and a delta of 2000 the factor is 1.1, and a column of 5000
// becomes 5500.
void CSystemLine::ScaleColumnWidths(COperationTransaction* transaction, int32_t delta) {
    // A line that never shared out its width has nothing to scale from.
    if (m_contentWidth <= 0)
        return;
    const double factor = (double(m_contentWidth) + delta) / double(m_contentWidth);
    for (const Column& column : m_columns) {
        if (!column.system)
            continue;
        // Within 32 bits before the conversion: a huge delta would make the double unrepresentable.
        const double width =
            std::clamp(column.system->GetLaidOutWidth() * factor, double(INT32_MIN), double(INT32_MAX));
        // The conversion drops the fraction, 3666.3 becoming 3666, so the columns may add up to
        // slightly less than the scaled line.
        column.system->Resize(transaction, int32_t(width));
    }
}

// Gives every column but the first the format of the system that follows the line, or of the first
// system when the line ends the score. The first column is left out because it holds the line's
// own indents.
void CSystemLine::ResetInnerColumns(COperationTransaction* transaction) {
    CSystem* first = GetFirstSystem();
    CSystem* last = GetLastSystem();
    if (!first || !last)
        return;
    const CSystem* model = last->GetNext();
    if (!model)
        model = first;
    for (size_t i = 1; i < m_columns.size(); ++i) {
        if (m_columns[i].system && m_columns[i].system != model)
            model->CopyFormatTo(m_columns[i].system, transaction, false, false, false);
    }
}

// The reset has to come first: at the end of the score it copies from the first system, and an
// indent set earlier would be open to that copy.
void CSystemLine::SetLeftIndent(COperationTransaction* transaction, int32_t value) {
    ResetInnerColumns(transaction);
    if (CSystem* first = GetFirstSystem())
        first->SetProperty(transaction, CSystem::PropertyLeftIndent, value);
}

// The right indent is also kept on the line's first system, not on its last, and needs the same
// order as SetLeftIndent.
void CSystemLine::SetRightIndent(COperationTransaction* transaction, int32_t value) {
    ResetInnerColumns(transaction);
    if (CSystem* first = GetFirstSystem())
        first->SetProperty(transaction, CSystem::PropertyRightIndent, value);
}

// Unlike the indents, this value goes to every column.
void CSystemLine::SetNameOffset(COperationTransaction* transaction, int32_t value) {
    for (const Column& column : m_columns) {
        if (column.system)
            column.system->SetProperty(transaction, CSystem::PropertyNamePosition, value);
    }
}

void CSystemLine::SetTopOffsetAll(COperationTransaction* transaction, int32_t value) {
    for (const Column& column : m_columns) {
        if (column.system)
            column.system->SetProperty(transaction, CSystem::PropertyTopOffset, value);
    }
}

// Changes the first system alone, where SetTopOffsetAll writes the same property to every column.
void CSystemLine::SetTopOffset(COperationTransaction* transaction, int32_t value) {
    if (CSystem* first = GetFirstSystem())
        first->SetProperty(transaction, CSystem::PropertyTopOffset, value);
}

// Respacing comes before the clearing, and the result is the number of staff lines the system then
// has.
int CSystemLine::RespaceAndClear() {
    Respace();
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        staffLine->ClearItems(false);
        staffLine->ClearHandles();
    }
    return GetStaffLineCount();
}

// Either finds an existing staff that can serve (result) or a row for a new one (insertAt); when
// both are set, result wins. Returns null if the staff line is not on this system, if its staff,
// part or manager is missing, or if the ossia kind is unknown.
CStaff* CSystemLine::InsertStaff(COperationTransaction* transaction, const CStaffLine* staffLine, bool below,
                                 int32_t ossiaKind, int32_t x) {
    if (!staffLine || IndexOfStaffLine(staffLine) < 0 || !staffLine->GetStaff())
        return nullptr;
    CStaff* clicked = staffLine->GetStaff();
    CPart* part = clicked->GetPart();
    const CSystemManager* grid = clicked->GetSystemManager();
    if (!part || !grid)
        return nullptr;
    const int count = grid->GetStaffCount();
    const int c = clicked->GetRowIndex();
    if (c < 0 || c >= count)
        return nullptr;

    // An ossia neighbour of the asked kind serves unless an ossia piece already stands at x on its line.
    auto reusableOssia = [&](int row, int32_t kind) -> CStaff* {
        CStaff* staff = grid->GetStaff(row);
        if (!staff || staff->GetOssiaKind() != kind)
            return nullptr;
        const CStaffLine* line = FindStaffLine(staff);
        // A staff with no printed line here is free to use; one with a piece at x is refused,
        // which leads to a new staff.
        return line && line->GetOssiaAt(x) != 0 ? nullptr : staff;
    };

    CStaff* result = nullptr;
    int insertAt = -1;
    if (ossiaKind == kRegularStaff && !below) {
        // Walks up to the nearest regular staff. With rows of regular, ossia below, ossia above
        // and the clicked staff at 3, insertAt becomes 2: the new staff goes between the two
        // ossias, and each stays next to the staff it belongs to.
        int row = c - 1;
        for (; row >= 0; --row) {
            const CStaff* staff = grid->GetStaff(row);
            if (!staff)
                continue;
            // The ossia below belongs to a staff higher up, so the new row goes after it. The test
            // on insertAt keeps the match nearest to the clicked staff.
            if (staff->GetOssiaKind() == kOssiaBelow && insertAt < 0)
                insertAt = row + 1;
            if (staff->GetOssiaKind() != kRegularStaff)
                continue;
            // A regular staff hidden on this line is used again, even if a row was already chosen.
            if (!ShowsStaff(staff))
                result = grid->GetStaff(row);
            else if (insertAt < 0)
                insertAt = row + 1;
            break;
        }
        // No regular staff lies above, so the new one goes to the top, ahead of the clicked
        // staff's own ossias.
        if (row < 0 && insertAt < 0)
            insertAt = 0;
    } else if (ossiaKind == kRegularStaff) {
        // The same search downwards. Ossias below the clicked staff are passed over, and the first
        // ossia above marks the start of the next staff's group, so the new staff goes in right
        // before it.
        int row = c + 1;
        for (; row < count; ++row) {
            const CStaff* staff = grid->GetStaff(row);
            if (!staff)
                continue;
            if (staff->GetOssiaKind() == kOssiaAbove && insertAt < 0)
                insertAt = row;
            if (staff->GetOssiaKind() != kRegularStaff)
                continue;
            if (!ShowsStaff(staff))
                result = grid->GetStaff(row);
            else if (insertAt < 0)
                insertAt = row;
            break;
        }
        // Nothing regular follows, so the new staff goes after the last row, past any trailing
        // ossias.
        if (row >= count && insertAt < 0)
            insertAt = count;
    } else if (ossiaKind == kOssiaAbove) {
        if (below) {
            // An ossia above placed under the clicked staff belongs to the next staff, so no
            // neighbour is reused.
            insertAt = c + 1;
        } else {
            result = c > 0 ? reusableOssia(c - 1, kOssiaAbove) : nullptr;
            insertAt = c;
        }
    } else if (ossiaKind == kOssiaBelow) {
        if (!below) {
            // The mirror case: the ossia below goes between the preceding staff and the clicked
            // one, and is new each time.
            insertAt = c;
        } else if (c == count - 1) {
            insertAt = count;
        } else {
            result = reusableOssia(c + 1, kOssiaBelow);
            insertAt = c + 1;
        }
    } else {
        return nullptr;
    }

    if (!result) {
        // Every branch that leaves result null has set insertAt, so the row is valid here. The new
        // staff is then fetched back from that row.
        part->AddStaff(transaction, insertAt, ossiaKind, clicked);
        result = grid->GetStaff(insertAt);
    }
    if (!result)
        return nullptr;
    // A regular staff is shown across all columns of this line, which is what brings a reused
    // hidden staff into view. Ossia staves skip this step.
    if (ossiaKind == kRegularStaff) {
        const CSystem* first = GetFirstSystem();
        const CSystem* last = GetLastSystem();
        if (first && last)
            result->ShowMeasuresInRange(transaction, first->GetIndex(), last->GetIndex(), false);
    }
    result->CopyLeadingFormat(transaction);
    return result;
}

// The list holds indexes into the record pool, so a record can be null and is tested first. A null
// staff matches nothing.
const CStaffRecord* CSystemLine::FindStaffRecord(const CStaff* staff) const {
    for (size_t i = 0; i < m_staffRecords.size(); ++i) {
        const CStaffRecord* record = GetStaffRecord(int(i));
        if (record && staff && record->GetStaff() == staff)
            return record;
    }
    return nullptr;
}

// The rectangles tested are those DrawStaffHandles stored when it last ran, so a hit needs a
// drawing pass first. Of overlapping handles the first in the list wins.
const CStaffRecord* CSystemLine::HitStaffHandle(int32_t deviceX, int32_t deviceY) const {
    for (size_t i = 0; i < m_staffRecords.size(); ++i) {
        const CStaffRecord* record = GetStaffRecord(int(i));
        // A record whose handle was never drawn keeps an empty rectangle at the origin.
        const tagLayoutRect rect = record ? record->GetHandleRect() : tagLayoutRect{};
        if (record && rect != tagLayoutRect{} && rect.Contains(deviceX, deviceY))
            return record;
    }
    return nullptr;
}

void CSystemLine::DrawStaffHandles(CScorePainter& painter) const {
    const CStaffLine* first = GetFirstStaffLine();
    if (!first || !m_staffRecordPool)
        return;
    // The handles are drawn relative to the painter's current staff line, so it is set once before
    // the loop and stays set afterwards.
    painter.SetCurrentStaffLine(first);
    for (const int32_t index : m_staffRecords) {
        // Goes to the pool directly because the record is changed: the rectangle the painter
        // returns is kept for HitStaffHandle.
        if (CStaffRecord* record = m_staffRecordPool->GetRecord(index))
            record->SetHandleRect(painter.DrawSystemHandle(record->GetX(), record->GetY()));
    }
}

// The vector is not emptied here; all staff lines are handed the same one, in order from the
// first. The y values are device coordinates, which is why the painter is passed along.
void CSystemLine::CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                                        CScorePainter& painter, std::vector<CMeasure*>& measures) const {
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        staffLine->CollectMeasuresInRect(x1, deviceY1, x2, deviceY2, painter, measures);
}

// Works like CollectMeasuresInRect, with mode, command and extra handed unchanged to each staff
// line.
void CSystemLine::CollectInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                                CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                                std::vector<CChunkHitRect*>& records) const {
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        staffLine->CollectInRect(x1, deviceY1, x2, deviceY2, painter, mode, command, extra, records);
}
