// Edits of a whole column: deleting it, splitting it, absorbing the next one, scaling its format and
// exchanging measure cells.

#include <algorithm>
#include <memory>

#include "platform/Arithmetic.h"
#include "score/model/BarlineChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpSwapMeasures.h"
#include "score/undo/OpSystemDel.h"
#include "score/undo/OperationTransaction.h"

// Works on whole columns, mostly row by row: where two columns take part, their measures are
// paired by row up to the smaller row count, and a missing measure on either side skips that pair.
// Delete hands the meter and the start symbols to the next column first, because they would
// otherwise go with the column. SplitAt has the grid insert a new column and then shares music,
// width and multi-measure rest between the two. With a recording transaction, removing a column
// and swapping cells become undo operations; without one they are carried out directly.
bool CSystem::Delete(COperationTransaction* transaction) {
    // A part keeps at least one column.
    if (!m_systemManager || m_systemManager->GetSystemCount() <= 1 ||
        m_systemManager->IndexOfSystem(this) < 0)
        return false;
    if (CSystem* next = GetNext())
        CopyMeterAndMeasureStarts(transaction, next);
    if (IsRecording(transaction)) {
        // Every property is recorded with its value, so that undo gives the re-created column its values.
        for (int index = PropertySpacing; index < PropertyCount; ++index)
            SetProperty(transaction, index, GetProperty(index));
        if (GetMultiRestCount() != 0)
            SetMultiRest(transaction, 0);
    }
    // Going from the last row to the first keeps the remaining row indices valid even if a deleted
    // measure leaves the column's list.
    for (int row = GetMeasureCount() - 1; row >= 0; --row) {
        CMeasure* measure = GetMeasure(row);
        if (measure && !measure->DeleteWithUndo(transaction))
            return false;
    }
    if (!DetachForDelete(transaction))
        return false;
    return IsRecording(transaction) ? transaction->Add(std::make_unique<COpSystemDel>(this, false))
                                    : DeleteSystem(this, false);
}

void CSystem::CopyMeterAndMeasureStarts(COperationTransaction* transaction, CSystem* next) {
    if (!next || next == this)
        return;
    // A meter moves on when this column owns it and the next column owns none that it would
    // replace. The values are read first because the old chunk is deleted before its successor, a
    // new object with a new id, is inserted.
    if (OwnsTimeSignature() && !next->OwnsTimeSignature() && transaction) {
        CTimeSignatureChunk* meter = GetTimeSignature();
        const int32_t numerator = meter->GetNumerator();
        const int32_t denominator = meter->GetDenominator();
        const int32_t style = meter->GetDisplayStyle();
        meter->DeleteWithUndo(transaction, 0);
        if (CTimeSignatureChunk* moved = InsertTimeSignature(transaction, next, transaction->NewObjectId()))
            moved->ChangeWithUndo(transaction, numerator, denominator, style);
    }
    const int rows = std::min(GetMeasureCount(), next->GetMeasureCount());
    for (int row = 0; row < rows; ++row) {
        CMeasure* measure = GetMeasure(row);
        CMeasure* target = next->GetMeasure(row);
        if (measure && target)
            measure->MoveStartSymbolsTo(transaction, target);
    }
}

void CSystem::ScaleFormat(COperationTransaction* transaction, int32_t percent) {
    // The product is formed in 64 bits and clamped afterwards. Division drops the fraction towards
    // zero, so 15 at 50 percent gives 7.
    auto scaled = [percent](int32_t value) { return ClampToInt32(int64_t(value) * percent / 100); };
    for (int index = PropertySpacing; index <= PropertyTopOffset; ++index)
        SetProperty(transaction, index, scaled(GetProperty(index)));
    Resize(transaction, scaled(GetStoredWidth()));
    for (int row = 0; row < GetMeasureCount(); ++row) {
        if (CMeasure* measure = GetMeasure(row))
            measure->ScaleDistances(transaction, percent);
    }
}

CSystem* CSystem::SplitAt(int32_t x, COperationTransaction* transaction) {
    if (!m_systemManager)
        return nullptr;
    // The width is read before anything moves, since both new widths come from it: 300 split at
    // 120 leaves 120 here and 180 in the new column.
    const int32_t width = GetLaidOutWidth();
    const int index = m_systemManager->IndexOfSystem(this);
    if (index < 0)
        return nullptr;
    // With the new barline on the left, the fresh one separates the two halves and the old right
    // barline moves on to the end of the new column.
    CSystem* added = m_systemManager->InsertSystem(transaction, index + 1, true);
    if (!added)
        return nullptr;
    const int rows = std::min(GetMeasureCount(), added->GetMeasureCount());
    for (int row = 0; row < rows; ++row) {
        CMeasure* measure = GetMeasure(row);
        CMeasure* target = added->GetMeasure(row);
        if (measure && target)
            measure->SplitAt(x, target, transaction);
    }
    Resize(transaction, x);
    added->Resize(transaction, ClampToInt32(int64_t(width) - x));
    // The rest goes with the wider half. At width 300 a split at 120 moves it to the new column,
    // while a split at 150 leaves it here.
    if (const int32_t rest = GetMultiRestCount(); rest != 0 && x < width / 2) {
        added->SetMultiRest(transaction, rest);
        SetMultiRest(transaction, 0);
    }
    CopyFormatTo(added, transaction, true, false, false);
    return added;
}

void CSystem::AbsorbNext(CSystem* next, COperationTransaction* transaction, bool keepPositions) {
    if (!next || next == this)
        return;
    // Read before the measures merge; the larger count wins, so 0 and 4 give 4.
    const int32_t rest = std::max(GetMultiRestCount(), next->GetMultiRestCount());
    const int rows = std::min(GetMeasureCount(), next->GetMeasureCount());
    for (int row = 0; row < rows; ++row) {
        CMeasure* measure = GetMeasure(row);
        CMeasure* other = next->GetMeasure(row);
        if (measure && other)
            measure->Absorb(other, transaction, keepPositions);
    }
    // A merged column that still counts verticals gets no multi-measure rest.
    if (rest != 0 && CountVerticals() == 0)
        SetMultiRest(transaction, rest);
}

int32_t CSystem::GetSpanWidth() const {
    // The walk along the barlines is bounded by the number of columns.
    const int limit = m_systemManager ? m_systemManager->GetSystemCount() : 1;
    int64_t width = 0;
    const CSystem* system = this;
    for (int step = 0; system && step < limit; ++step) {
        // The column's own width counts even if the span ends here. With widths 100, 80 and 120, a
        // mark of 2 on the first right barline and 0 on the second gives 180.
        width += system->GetStoredWidth();
        const CBarlineChunk* right = system->GetRightBarline();
        if (!right || right->GetParam(CBarlineChunk::ParamLayoutMark) != 2)
            break;
        system = right->GetRightSystem();
    }
    return ClampToInt32(width);
}

bool CSystem::HasRepeatLastMeasure() const {
    for (int row = 0; row < GetMeasureCount(); ++row) {
        const CMeasure* measure = GetMeasure(row);
        if (measure && measure->IsRepeatLast())
            return true;
    }
    return false;
}

bool SwapMeasureCells(COperationTransaction* transaction, CStaff* staffA, CSystem* systemA, CStaff* staffB,
                      CSystem* systemB) {
    if (!staffA || !systemA || !staffB || !systemB)
        return false;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpSwapMeasures>(staffA, systemA, staffB, systemB));
    CSystemManager* grid = systemA->GetSystemManager();
    // The direct swap works with column indices of one grid, so columns from two grids are
    // refused.
    if (!grid || grid != systemB->GetSystemManager())
        return false;
    return grid->SwapMeasures(staffA, grid->IndexOfSystem(systemA), staffB, grid->IndexOfSystem(systemB));
}
