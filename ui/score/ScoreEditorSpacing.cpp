// The vertical spacing of the current printed system as the Spacing dialog edits it: the distances of its
// staff lines, its system spacing and its top offset, recorded in the transaction's open group.
#include <algorithm>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

std::vector<CScoreEditor::SStaffDistances> CScoreEditor::GetStaffDistances() {
    std::vector<SStaffDistances> distances;
    const CSystemLine* line = GetCurrentSystemLine();
    if (line == nullptr)
        return distances;
    for (int i = 0; i < line->GetStaffLineCount(); ++i) {
        const CStaffLine* staffLine = line->GetStaffLine(i);
        SStaffDistances staff{staffLine->GetSpaceAbove(), staffLine->GetSpaceBelow(),
                              staffLine->GetLineSpacing()};
        // The stored values of the line's first measure, which the staff line starts from: a line squeezed
        // to fit its page shows less, and writing that back would squeeze the score for good.
        if (const CMeasure* measure = staffLine->GetMeasure(0)) {
            staff.above = measure->GetParam(CMeasure::ParamDistanceAbove);
            staff.below = measure->GetParam(CMeasure::ParamDistanceBelow);
            if (measure->GetParam(CMeasure::ParamLineSpacing) > 0)
                staff.lineSpacing = measure->GetParam(CMeasure::ParamLineSpacing);
        }
        distances.push_back(staff);
    }
    return distances;
}

void CScoreEditor::ApplySpacing(const std::vector<SStaffDistances>& distances, int32_t systemSpacing,
                                int32_t topOffset, bool following) {
    CSystemLine* line = GetCurrentSystemLine();
    if (line == nullptr)
        return;
    const int count = std::min<int>(int(distances.size()), line->GetStaffLineCount());
    for (int i = 0; i < count; ++i) {
        const SStaffDistances& staff = distances[size_t(i)];
        line->SetStaffSpacing(m_transaction, i, staff.above, staff.below, staff.lineSpacing, following);
    }
    line->SetMargin(m_transaction, systemSpacing, following);
    line->SetTopOffset(m_transaction, topOffset);
    RefreshAfterSpacing();
}

void CScoreEditor::ApplySpacingToWholePart(const std::vector<SStaffDistances>& distances,
                                           int32_t systemSpacing) {
    CSystemLine* line = GetCurrentSystemLine();
    if (line == nullptr || m_part == nullptr)
        return;
    if (CSystemManager* grid = m_part->GetSystemManager())
        for (CSystem* system = grid->GetFirstSystem(); system != nullptr; system = system->GetNext())
            system->SetProperty(m_transaction, CSystem::PropertySpacing, systemSpacing);
    const int count = std::min<int>(int(distances.size()), line->GetStaffLineCount());
    for (int i = 0; i < count; ++i) {
        CStaff* staff = line->GetStaffLine(i)->GetStaff();
        if (staff == nullptr)
            continue;
        const SStaffDistances& values = distances[size_t(i)];
        for (int m = 0; m < staff->GetMeasureCount(); ++m)
            if (CMeasure* measure = staff->GetMeasure(m))
                measure->SetDistances(m_transaction, values.above, values.below, values.lineSpacing);
    }
    RefreshAfterSpacing();
}

void CScoreEditor::RefreshAfterSpacing() {
    // A new spacing can move the printed system to another page: the same system (by its first column)
    // stays current, so that the next preview edits it and not whatever took its place.
    const CSystemLine* line = GetCurrentSystemLine();
    const CSystem* first = line != nullptr ? line->GetFirstSystem() : nullptr;
    EnsureLayoutCurrent();
    if (first != nullptr && m_part != nullptr && m_score != nullptr &&
        (m_systemLine == nullptr || m_systemLine->GetFirstSystem() != first)) {
        for (const auto& page : m_part->GetPages())
            for (int l = 0; l < page->GetLineCount(); ++l)
                if (page->GetLine(l)->GetFirstSystem() == first) {
                    SetIndices(m_score->GetPageIndex(page.get()), l, m_staffIndex);
                    RefreshLayoutState();
                }
    }
    if (m_view != nullptr)
        m_view->RedrawView();
}
