// Hiding a staff from the printed lines of a part from a column on.

#include <algorithm>
#include <memory>
#include <vector>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

void CPart::HideStaffFrom(COperationTransaction* transaction, CStaff* staff, int firstColumn) {
    if (staff == nullptr || staff->GetPart() != this)
        return;
    // The lines are collected first: a line letting go of the staff records edits but keeps its layout
    // until the part is laid out again.
    std::vector<CStaffLine*> lines;
    std::vector<bool> onLine(size_t(std::max(0, staff->GetMeasureCount())), false);
    for (const std::unique_ptr<CScorePage>& page : m_pages) {
        for (int l = 0; l < page->GetLineCount(); ++l) {
            const CSystemLine* line = page->GetLine(l);
            const CSystem* first = line != nullptr ? line->GetFirstSystem() : nullptr;
            CStaffLine* staffLine = line != nullptr ? line->FindStaffLine(staff) : nullptr;
            if (first == nullptr || staffLine == nullptr)
                continue;
            for (int c = 0; c < line->GetColumnCount(); ++c) {
                const CSystem* system = line->GetSystem(c);
                const int index = system != nullptr ? system->GetIndex() : -1;
                if (index >= 0 && size_t(index) < onLine.size())
                    onLine[size_t(index)] = true;
            }
            if (first->GetIndex() < firstColumn)
                continue;
            // A printed line keeps at least one regular staff, as removing a staff line does.
            if (!staffLine->IsOssiaStaff() && line->CountNonOssiaStaves() < 2)
                continue;
            lines.push_back(staffLine);
        }
    }
    for (CStaffLine* staffLine : lines)
        staffLine->DeleteStaff(transaction);
    for (int slot = std::max(0, firstColumn); slot < staff->GetMeasureCount(); ++slot) {
        if (!onLine[size_t(slot)])
            staff->HideMeasuresInRange(transaction, slot, slot);
    }
}
