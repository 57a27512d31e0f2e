#include "score/model/VisitingVe.h"

#include "score/model/NoteChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

CVisitingVe::CVisitingVe(int32_t id, CVeBaseChunk* shownEvent, int32_t selector)
    : CVeBaseChunk(kTag, id), m_shownEvent(shownEvent), m_selector(selector) {}

CVisitingVe::~CVisitingVe() {
    if (m_shownEvent)
        m_shownEvent->ForgetVisitingVe(this);
}

bool CVisitingVe::IsInPlace() const {
    const CMeasure* measure = GetMeasure();
    const CMeasure* shownMeasure = m_shownEvent ? m_shownEvent->GetMeasure() : nullptr;
    if (!measure || !shownMeasure)
        return false;
    // A selector other than the one for above counts as below. At the edge of the grid a null
    // neighbour compares unequal to the measure, which gives false.
    const CMeasure* neighbour = m_selector == kStaffSelectorAbove ? shownMeasure->GetMeasureAbove(false)
                                                                  : shownMeasure->GetMeasureBelow(false);
    return neighbour == measure;
}

bool CVisitingVe::IsNeeded() const {
    // A null or different kind of event ends up null here, so the loop is never entered and the
    // answer is false.
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(m_shownEvent);
    for (int slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        // A voice that is empty or holds something other than a chord gives null and is passed
        // over.
        const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
        for (int n = 0; chord && n < chord->GetNoteCount(); ++n) {
            if (StaffSelectorOf(chord->GetNoteAt(n)->GetPositionWord()) == m_selector)
                return true;
        }
    }
    return false;
}

bool CVisitingVe::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)transaction;
    (void)flag;
    // Nothing to record: the shown event makes a new visitor when one is needed again. Leaving the measure
    // destroys the visitor, and its destructor unlinks it from the shown event.
    if (CMeasure* measure = GetMeasure())
        DetachFromMeasure(measure, true, nullptr);
    // The detach may have destroyed this object, so no member may be read from here on.
    return true;
}

void CVisitingVe::Save(CZudWriter& /*writer*/, bool /*selectionOnly*/) {}

void CVisitingVe::BuildHitRects(CChunkHitRectPool& /*pool*/, int32_t /*xOffset*/, int32_t /*sizeUnit*/,
                                std::vector<int32_t>& /*hitRects*/) {}

void CVisitingVe::SetPositionWithUndo(COperationTransaction* transaction, int32_t position) {
    (void)transaction;
    // The position is stored before the measure is looked up, so a detached visitor takes it too.
    SetMeasurePosition(position);
    CMeasure* measure = GetMeasure();
    if (!measure)
        return;
    // A new order marks the measure's pitch context.
    measure->SortChunks();
}

void CVisitingVe::BuildAccidentalTables(AccidentalTable& state) {
    FillAccidentalTables(m_shownEvent, m_selector, state);
}

void CVisitingVe::DrawVoiceParts(CScorePainter& painter, int32_t staff) {
    (void)staff;
    if (m_shownEvent)
        m_shownEvent->DrawVoiceParts(painter, m_selector == kStaffSelectorAbove ? -1 : 1);
}

void CVisitingVe::CollectNotePitches(NotePitchList& list) {
    if (m_shownEvent)
        m_shownEvent->CollectNotePitches(list);
}
