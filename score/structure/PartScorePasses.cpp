// The part halves of the score-wide passes: each walks the part's staves or columns.
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/SelectionActions.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

void CPart::ExtendFirstMarkedFormat(COperationTransaction* transaction) {
    if (!m_systemManager)
        return;
    for (CStaff* staff : m_systemManager->GetStaves()) {
        int marked = 0;
        while (marked < staff->GetMeasureCount() &&
               !(staff->GetMeasure(marked) && staff->GetMeasure(marked)->IsMeasureSelected()))
            ++marked;
        if (marked == staff->GetMeasureCount())
            continue;
        // Within one staff the copy needs no conversion between regular and ossia spacing; the measures keep
        // their visibility.
        const CMeasure* model = staff->GetMeasure(marked);
        for (int m = 0; m < marked; ++m) {
            if (CMeasure* measure = staff->GetMeasure(m))
                model->CopyFormatTo(measure, transaction, false, false);
        }
    }
}

void CPart::RebuildVerticalEvents() {
    if (m_systemManager)
        m_systemManager->UpdateAllVerticalLayouts(
            [](CVerticalEventChunk& event, COperationTransaction*) { event.ArrangeVoices(); });
}

bool CPart::ClearMarkedMeasures(COperationTransaction* transaction) {
    return m_systemManager && m_systemManager->ClearMarkedRegularMeasures(transaction);
}
