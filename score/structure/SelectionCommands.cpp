// The part and score passes behind the score editor's commands on the selection: stems, half beams and
// articulations of the selected chords, and the re-beaming, re-spacing and alignment passes.
#include <vector>

#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Every measure of the part, column by column.
std::vector<CMeasure*> MeasuresOf(const CPart& part) {
    std::vector<CMeasure*> measures;
    part.CollectMeasures(measures, -1, -1, -1);
    return measures;
}

} // namespace

// The measures are gathered into a separate list before the first is changed, so the walk does not
// depend on the part's structure while the edits run.
void CPart::SwapSelectedStems(COperationTransaction* transaction) {
    for (CMeasure* measure : MeasuresOf(*this))
        measure->SwapSelectedVoices(transaction);
}

void CPart::ToggleSelectedHalfBeams(COperationTransaction* transaction) {
    for (CMeasure* measure : MeasuresOf(*this))
        measure->ToggleSelectedChordFlag(transaction);
}

void CPart::DeleteSelectedArticulations(COperationTransaction* transaction) {
    ProcessSelectedVerticals(transaction, [](CVerticalEventChunk& event, COperationTransaction* edit) {
        event.ResetArticulationsOfSelectedWithUndo(edit);
    });
}

// True once one selected measure was handed to Rebeam, whether or not its beams came out
// different; false tells the caller that no measure of the part was selected.
bool CPart::RebeamSelectedMeasures(COperationTransaction* transaction) {
    bool any = false;
    for (CMeasure* measure : MeasuresOf(*this)) {
        if (!measure->IsMeasureSelected())
            continue;
        measure->Rebeam(transaction);
        any = true;
    }
    return any;
}

// A part without a system manager answers false, the same as one whose manager returns false.
bool CPart::RespaceMarkedSystems(COperationTransaction* transaction) {
    return m_systemManager && m_systemManager->RespaceMarkedSystems(transaction);
}

bool CScore::RebeamSelectedMeasures(COperationTransaction* transaction) {
    bool any = false;
    // The call stands left of the || so that it runs for every part. The other way round,
    // short-circuit evaluation would skip the remaining parts after the first that returned true.
    for (int i = 0; i < GetPartCount(); ++i)
        any = GetPart(i)->RebeamSelectedMeasures(transaction) || any;
    return any;
}

bool CScore::RespaceMarkedSystems(COperationTransaction* transaction) {
    bool any = false;
    for (int i = 0; i < GetPartCount(); ++i)
        any = GetPart(i)->RespaceMarkedSystems(transaction) || any;
    return any;
}

bool CScore::AlignLowestPitch(COperationTransaction* transaction, uint32_t tag, bool selectedOnly) {
    bool any = false;
    for (int i = 0; i < GetPartCount(); ++i) {
        // A part without a system manager is passed over and leaves the result as it was. The call
        // comes before the || for the same reason as in the loops above.
        if (CSystemManager* grid = GetPart(i)->GetSystemManager())
            any = grid->AlignChunksToLowestPitch(transaction, tag, selectedOnly) || any;
    }
    return any;
}
