// The edits a printed system offers the score view and the score dialogs: merging with the neighbouring
// line, relinking staves, staff spacing and margins, showing and clearing staves, deleting voices and
// splitting the line at a barline.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Arithmetic.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Room a split takes from each of the two columns beside the barline, and the gap it leaves.
constexpr int32_t kSplitGap = 1800;

// The columns' systems, taken before an edit that may delete or move them.
std::vector<CSystem*> ColumnSystems(const CSystemLine& line) {
    // The result has one entry for each column, in column order, and an entry can be null, so
    // callers test each one before use.
    std::vector<CSystem*> systems;
    for (int i = 0; i < line.GetColumnCount(); ++i)
        systems.push_back(line.GetSystem(i));
    return systems;
}

// The slot range of a staff that a line edit covers: the line's columns, or from its first column on.
std::pair<int, int> SlotRange(const CSystemLine& line, const CStaff& staff, bool toEnd) {
    // With the line's systems at indexes 4 to 6 and a staff of 10 measures, the result is {4, 6},
    // or {4, 9} with toEnd. The range is inclusive at both ends, and {0, -1} stands for an empty
    // one: a loop from first to second does not run, so callers need no separate check. A staff
    // that ends before the line begins gives the same effect, as in {12, 9}.
    const CSystem* first = line.GetFirstSystem();
    const CSystem* last = line.GetLastSystem();
    if (!first || !last)
        return {0, -1};
    const int from = first->GetIndex();
    const int to = toEnd ? staff.GetMeasureCount() - 1 : last->GetIndex();
    if (from == CSystemManager::NotFound || to == CSystemManager::NotFound)
        return {0, -1};
    return {from, to};
}

// A missing neighbour, an unequal column count and a line without columns all give the same
// message and false. A null notifier makes this a silent check.
bool CanMergeWith(const CSystemLine& line, const CSystemLine* other, ILayoutNotifier* notifier) {
    if (other && other->GetColumnCount() == line.GetColumnCount() && line.GetColumnCount() > 0)
        return true;
    if (notifier)
        notifier->ShowMessage(CSystemLine::kMessageUnequalBarlines);
    return false;
}

// Column i of the earlier line takes the staves of column i of the later one into its spare rows, so the
// staves keep their order on the page whichever of the two lines asks.
bool MergeLines(CSystemLine* upper, CSystemLine* lower, COperationTransaction* transaction) {
    // Equal counts are required because the loop pairs columns by index, and the identity test
    // keeps a line from being merged into itself.
    if (!upper || !lower || upper == lower || upper->GetColumnCount() != lower->GetColumnCount())
        return false;
    const std::vector<CSystem*> receiving = ColumnSystems(*upper);
    const std::vector<CSystem*> giving = ColumnSystems(*lower);
    for (size_t i = 0; i < receiving.size(); ++i) {
        // The first null system or refused merge ends the loop. False therefore does not mean that
        // nothing changed: the columns before it have already been merged under the transaction.
        if (!receiving[i] || !giving[i] || !receiving[i]->AcceptMerge(giving[i], transaction))
            return false;
    }
    return true;
}

} // namespace

// Null for a line without a page, which both the merge checks and the merges take as having no
// neighbour.
CSystemLine* CSystemLine::GetNextLine() const {
    return m_page ? m_page->GetNextLine(this, true) : nullptr;
}

bool CSystemLine::CanMergeWithNext(ILayoutNotifier* notifier) const {
    return CanMergeWith(*this, GetNextLine(), notifier);
}

bool CSystemLine::CanMergeWithPrevious(ILayoutNotifier* notifier) const {
    return CanMergeWith(*this, GetPrevLine(), notifier);
}

// This line is the earlier one, so its systems receive the staves.
bool CSystemLine::MergeWithNext(COperationTransaction* transaction) {
    return MergeLines(this, GetNextLine(), transaction);
}

// The roles are reversed here: the previous line's systems receive, and this line's systems are
// the ones given away.
bool CSystemLine::MergeWithPrevious(COperationTransaction* transaction) {
    return MergeLines(GetPrevLine(), this, transaction);
}

// Runs over a copy of the column list, so a relink that changes the line's columns cannot upset
// the loop. Each system gets the same index array and count.
void CSystemLine::RelinkParts(const int32_t* staffIndices, int count, COperationTransaction* transaction,
                              int32_t mode) {
    for (CSystem* system : ColumnSystems(*this)) {
        if (system)
            system->RelinkParts(staffIndices, count, transaction, mode);
    }
}

// The index counts the staff lines printed on this system, not the rows of the system manager that
// ShowStaffMeasures and ClearStaffMeasures take. The two differ as soon as a staff is hidden on
// this line.
void CSystemLine::SetStaffSpacing(COperationTransaction* transaction, int staffLineIndex, int32_t above,
                                  int32_t below, int32_t lineSpacing, bool toEnd) {
    const CStaffLine* staffLine = GetStaffLine(staffLineIndex);
    if (!staffLine || !staffLine->GetStaff())
        return;
    CStaff& staff = *staffLine->GetStaff();
    const auto [from, to] = SlotRange(*this, staff, toEnd);
    for (int slot = from; slot <= to; ++slot) {
        if (CMeasure* measure = staff.GetMeasure(slot))
            measure->SetDistances(transaction, above, below, lineSpacing);
    }
}

// With toEnd the value goes to each system from the line's first one to the end of the chain, past
// the line's own columns; otherwise only the columns get it.
void CSystemLine::SetMargin(COperationTransaction* transaction, int32_t value, bool toEnd) {
    if (toEnd) {
        for (CSystem* system = GetFirstSystem(); system; system = system->GetNext())
            system->SetProperty(transaction, CSystem::PropertySpacing, value);
        return;
    }
    for (CSystem* system : ColumnSystems(*this)) {
        if (system)
            system->SetProperty(transaction, CSystem::PropertySpacing, value);
    }
}

// The staff is looked up in the system manager instead of among the printed staff lines, so a
// staff that this line does not show can be named too.
void CSystemLine::ShowStaffMeasures(COperationTransaction* transaction, int staffIndex, bool toEnd) {
    const CSystem* first = GetFirstSystem();
    CStaff* staff =
        first && first->GetSystemManager() ? first->GetSystemManager()->GetStaff(staffIndex) : nullptr;
    if (!staff)
        return;
    const auto [from, to] = SlotRange(*this, *staff, toEnd);
    staff->ShowMeasuresInRange(transaction, from, to, false);
}

void CSystemLine::ClearStaffMeasures(COperationTransaction* transaction, int staffIndex, bool toEnd) {
    const CSystem* first = GetFirstSystem();
    const CSystemManager* grid = first ? first->GetSystemManager() : nullptr;
    if (!grid || !grid->GetStaff(staffIndex))
        return;
    // The staff with the ossia staves that belong to it: kind 1 right above, kind 2 right below.
    int top = staffIndex;
    // Only an unbroken run of the right kind is taken. With kinds 1, 1, 0, 2, 0 in rows 2 to 6 and
    // staffIndex 4, top stops at 2 and bottom at 5.
    while (top > 0 && grid->GetStaff(top - 1) && grid->GetStaff(top - 1)->GetOssiaKind() == 1)
        --top;
    int bottom = staffIndex;
    // There is no explicit upper bound: the loop relies on GetStaff giving null past the last row.
    while (grid->GetStaff(bottom + 1) && grid->GetStaff(bottom + 1)->GetOssiaKind() == 2)
        ++bottom;
    for (int row = top; row <= bottom; ++row) {
        CStaff* staff = grid->GetStaff(row);
        // The range is worked out again for each staff, because with toEnd it ends at that staff's
        // own last measure.
        const auto [from, to] = SlotRange(*this, *staff, toEnd);
        for (int slot = from; slot <= to; ++slot) {
            if (CMeasure* measure = staff->GetMeasure(slot))
                measure->ClearContents(transaction, true);
        }
    }
}

// Rows of the table follow the staff's row index, not its place on the page, and DeleteVoices
// reads them the same way. Staves not printed on this line keep rows of zeros.
void CSystemLine::CollectUsedVoices(VoiceTable& table) const {
    for (auto& row : table)
        std::fill(std::begin(row), std::end(row), 0);
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        const int row = staffLine->GetStaff() ? staffLine->GetStaff()->GetRowIndex() : -1;
        // Skips staff lines without a staff and staves beyond the table's size, which would
        // otherwise be written outside the array.
        if (row < 0 || row >= kVoiceTableStaves)
            continue;
        for (int voice = 0; voice < kVoiceTableVoices; ++voice) {
            if (staffLine->UsesVoice(voice))
                table[row][voice] = 1;
        }
    }
}

// A zero entry selects the voice and a nonzero one keeps it. A table straight from
// CollectUsedVoices thus selects just the voices this line does not use; to remove a used voice,
// the caller sets its entry to zero.
void CSystemLine::DeleteVoices(COperationTransaction* transaction, const VoiceTable& table, bool toEnd) {
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        const int row = staffLine->GetStaff() ? staffLine->GetStaff()->GetRowIndex() : -1;
        if (row < 0 || row >= kVoiceTableStaves)
            continue;
        for (int voice = 0; voice < kVoiceTableVoices; ++voice) {
            if (table[row][voice] == 0)
                staffLine->ApplyToStaffRange(transaction, voice, toEnd);
        }
    }
}

// The first system carries the line's indents, so the right part gets its own left indent and the
// first system a larger right one. With no indents, a content width of 20000 and x at 8000, the
// right part starts at 9800 and the left part ends 13800 before the line's end, at 6200. The 3600
// between them is kSplitGap on each side of the barline.
void CSystemLine::SplitAtBarline(COperationTransaction* transaction, const CBarlineChunk* barline,
                                 int32_t x) {
    CSystem* left = barline ? barline->GetLeftSystem() : nullptr;
    CSystem* right = barline ? barline->GetRightSystem() : nullptr;
    CSystem* first = GetFirstSystem();
    auto onLine = [&](const CSystem* system) {
        return std::any_of(m_columns.begin(), m_columns.end(),
                           [system](const Column& column) { return column.system == system; });
    };
    // A barline at the line's start or end has its other system on another line.
    if (!left || !right || !first || !onLine(left) || !onLine(right))
        return;
    // Taken before the edits below, so that the top offset is reckoned from the height of the line
    // while it is still whole.
    const int32_t height = ComputeHeight();
    // The sums are formed in 64 bits and then clamped, so extreme indents end at the 32-bit limits
    // and do not wrap round.
    right->SetProperty(
        transaction, CSystem::PropertyLeftIndent,
        ClampToInt32(int64_t(first->GetProperty(CSystem::PropertyLeftIndent)) + x + kSplitGap));
    first->SetProperty(transaction, CSystem::PropertyRightIndent,
                       ClampToInt32(int64_t(first->GetProperty(CSystem::PropertyRightIndent)) +
                                    m_contentWidth - x + kSplitGap));
    // The columns beside the barline give up the gap's width: a stored width of 5000 becomes 3200.
    left->Resize(transaction, left->GetStoredWidth() - kSplitGap);
    right->Resize(transaction, right->GetStoredWidth() - kSplitGap);
    // Lifts the right part by the height of the line so that it can stand beside the left part: a
    // top offset of 500 and a height of 3000 give -2500.
    right->SetProperty(transaction, CSystem::PropertyTopOffset, ClampToInt32(int64_t(m_topOffset) - height));
    // The slot here runs over the measures of one system, not along a staff as in SlotRange.
    // Taking the distances from the first system slot by slot gives the staves of both parts the
    // same spacing.
    for (int slot = 0; slot < right->GetMeasureCount(); ++slot) {
        CMeasure* target = right->GetMeasure(slot);
        const CMeasure* model = first->GetMeasure(slot);
        if (!target || !model || target == model)
            continue;
        for (const int param : {int(CMeasure::ParamDistanceAbove), int(CMeasure::ParamLineSpacing),
                                int(CMeasure::ParamDistanceBelow), int(CMeasure::ParamLowerLevel)})
            target->SetParam(transaction, param, model->GetParam(param));
    }
}
