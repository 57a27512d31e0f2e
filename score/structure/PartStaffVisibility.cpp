// Hiding a staff from the printed lines of a part from a column on.

#include <algorithm>
#include <vector>

#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

void CPart::HideStaffFrom(COperationTransaction* transaction, CStaff* staff, int firstColumn) {
    if (staff == nullptr || staff->GetPart() != this)
        return;
    // The columns of the printed lines that show the staff, taken before any line lets go of it.
    std::vector<bool> onLine(size_t(std::max(0, staff->GetMeasureCount())), false);
    ForEachStaffLine([&](CStaffLine& staffLine) {
        const CSystemLine* line = staffLine.GetSystemLine();
        if (staffLine.GetStaff() != staff || line == nullptr)
            return;
        for (int c = 0; c < line->GetColumnCount(); ++c) {
            const CSystem* system = line->GetSystem(c);
            const int index = system != nullptr ? system->GetIndex() : -1;
            if (index >= 0 && size_t(index) < onLine.size())
                onLine[size_t(index)] = true;
        }
    });
    DeleteStaffLines(transaction, staff, firstColumn);
    for (int slot = std::max(0, firstColumn); slot < staff->GetMeasureCount(); ++slot) {
        if (!onLine[size_t(slot)])
            staff->HideMeasuresInRange(transaction, slot, slot);
    }
}
