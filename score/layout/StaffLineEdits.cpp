// The edits a staff line offers the score view and the staff dialogs: moving texts between lines, removing a
// staff from one printed system, emptying the line's measures, deleting a voice over the line, its spacing,
// the verse commands, moving selected notes and removing metronome marks over a stretch of the line.

#include <algorithm>

#include "platform/Arithmetic.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/TempoMarkChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

bool CStaffLine::UsesVoice(int voice) const {
    for (const CMeasure* measure : m_measures) {
        if (measure->UsesVoice(voice))
            return true;
    }
    return false;
}

int32_t CStaffLine::CopyTextsTo(COperationTransaction* transaction, CStaffLine* other) {
    if (other && other != this && other->m_measures.size() == m_measures.size()) {
        for (size_t i = 0; i < m_measures.size(); ++i)
            m_measures[i]->MoveTextsTo(transaction, other->m_measures[i]);
    }
    return GetMeasureCount();
}

void CStaffLine::DeleteMeasureContents(COperationTransaction* transaction) {
    for (CMeasure* measure : m_measures)
        measure->ClearContents(transaction, true);
}

void CStaffLine::ApplyToStaffRange(COperationTransaction* transaction, int voice, bool toEnd) {
    if (!m_staff || m_measures.empty())
        return;
    m_staff->DeleteVoiceInRange(transaction, m_measures.front(), toEnd ? nullptr : m_measures.back(), voice);
}

void CStaffLine::DeleteStaff(COperationTransaction* transaction) {
    if (transaction)
        transaction->Begin(CStaff::kTextDeleteStaff);
    const int index = GetIndexInSystem();
    const int count = m_systemLine ? m_systemLine->GetStaffLineCount() : 0;

    // The texts stay on the printed system: they go to the nearest regular staff line below, or above when
    // this is the last staff line.
    if (index >= 0) {
        const bool last = index == count - 1;
        const int step = last ? -1 : 1;
        for (int i = index + step; i >= 0 && i < count; i += step) {
            CStaffLine* target = m_systemLine->GetStaffLine(i);
            if (!target->IsOssiaStaff()) {
                CopyTextsTo(transaction, target);
                break;
            }
        }
        // The ossia staves that belong to this staff (kind 1 right above it, kind 2 right below) lose their
        // measures on this line with it.
        for (int i = index - 1; i >= 0; --i) {
            CStaffLine* above = m_systemLine->GetStaffLine(i);
            if (!above->GetStaff() || above->GetStaff()->GetOssiaKind() != 1)
                break;
            above->DeleteMeasureContents(transaction);
        }
        for (int i = index + 1; i < count; ++i) {
            CStaffLine* below = m_systemLine->GetStaffLine(i);
            if (!below->GetStaff() || below->GetStaff()->GetOssiaKind() != 2)
                break;
            below->DeleteMeasureContents(transaction);
        }
    }

    // A key or clef change that starts on this line goes on to the staff's next measure, walking left to
    // right so that a change handed on once travels to the first measure after the line.
    for (CMeasure* measure : m_measures) {
        if (CMeasure* next = measure->GetNext())
            measure->MoveStartSymbolsTo(transaction, next);
    }
    DeleteMeasureContents(transaction);
    if (m_staff && m_staff->GetSystemManager())
        m_staff->GetSystemManager()->ReorderAllVoices(transaction);
    if (transaction)
        transaction->End();
}

void CStaffLine::SetSpaceAbove(COperationTransaction* transaction, int32_t value) {
    for (CMeasure* measure : m_measures)
        measure->SetParam(transaction, CMeasure::ParamDistanceAbove, value);
}

void CStaffLine::SetSpaceBelow(COperationTransaction* transaction, int32_t value) {
    for (CMeasure* measure : m_measures)
        measure->SetParam(transaction, CMeasure::ParamDistanceBelow, value);
}

void CStaffLine::SetLineSpacing(COperationTransaction* transaction, int32_t value) {
    for (CMeasure* measure : m_measures)
        measure->SetParam(transaction, CMeasure::ParamLineSpacing, value);
}

bool CStaffLine::CanApplyToAllMeasures(int32_t value) const {
    return std::all_of(m_measures.begin(), m_measures.end(),
                       [value](const CMeasure* measure) { return measure->CanApplyVerseCommand(value); });
}

void CStaffLine::ApplyToAllMeasures(COperationTransaction* transaction, int32_t value) {
    for (CMeasure* measure : m_measures)
        measure->ApplyVerseCommand(transaction, value);
}

void CStaffLine::ApplyToAllMeasures2(COperationTransaction* transaction, int32_t value) {
    for (CMeasure* measure : m_measures)
        measure->ApplyVerseCommand2(transaction, value);
}

void CStaffLine::ShiftSelectedNotes(COperationTransaction* transaction, int32_t steps, int32_t staves) {
    for (CMeasure* measure : m_measures)
        measure->ShiftSelectedPitches(transaction, steps, staves);
}

bool CStaffLine::RemoveTempoMarksBetween(COperationTransaction* transaction, int32_t x1,
                                         const ILayoutEditor* /*editor*/, int32_t x2) {
    const int64_t low = std::min(x1, x2);
    const int64_t high = std::max(x1, x2);
    // The first bound is left out and the second kept, whichever way round they come.
    auto inRange = [&](int64_t x) { return x1 < x2 ? (x > low && x <= high) : (x >= low && x < high); };
    bool deleted = false;
    CMeasureChunk* chunk = FindNextChunk(nullptr, CTempoMarkChunk::kTag);
    while (chunk) {
        // The walk goes on from the mark's successor, found before the mark may go.
        CMeasureChunk* next = FindNextChunk(chunk, CTempoMarkChunk::kTag);
        const int64_t x = int64_t(GetMeasureX(chunk->GetMeasure())) + chunk->GetX();
        if (inRange(x) && chunk->DeleteWithUndo(transaction, 0))
            deleted = true;
        chunk = next;
    }
    // The tempo graph shows the remaining marks at once.
    if (deleted)
        BuildTempoMarks();
    return deleted;
}
