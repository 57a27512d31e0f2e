#include "score/model/VeBaseChunk.h"

#include <memory>

#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/StaffSelector.h"
#include "score/model/VisitingVe.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

constexpr uint32_t kVerticalEventTag = MakeTag("vert");

} // namespace

CVeBaseChunk::CVeBaseChunk(uint32_t tag, int32_t id) : CMeasureChunk(tag, id) {}

CVeBaseChunk::~CVeBaseChunk() {
    if (m_visitingAbove)
        m_visitingAbove->ForgetShownEvent();
    if (m_visitingBelow)
        m_visitingBelow->ForgetShownEvent();
    SetClef(nullptr);
}

void CVeBaseChunk::SettleContext() const {
    if (CMeasure* measure = GetMeasure())
        measure->SettlePitchContext();
}

const CClefChunk* CVeBaseChunk::GetClef() const {
    SettleContext();
    if (m_clef)
        return m_clef;
    const CMeasure* measure = GetMeasure();
    if (measure && measure->GetStartClef())
        return measure->GetStartClef();
    return &CClefChunk::GetDefaultClef();
}

void CVeBaseChunk::MarkPitchContextStale() const {
    for (const CMeasureChunk* column :
         {static_cast<const CMeasureChunk*>(this), static_cast<const CMeasureChunk*>(m_visitingAbove),
          static_cast<const CMeasureChunk*>(m_visitingBelow)}) {
        if (CMeasure* measure = column ? column->GetMeasure() : nullptr)
            measure->MarkPitchContextStale();
    }
}

const AccidentalTable& CVeBaseChunk::GetAccidentalsAfter() const {
    SettleContext();
    return m_after;
}

const AccidentalTable& CVeBaseChunk::GetAccidentalsBefore() const {
    SettleContext();
    return m_before;
}

void CVeBaseChunk::SetClef(CClefChunk* clef) {
    if (m_clef == clef)
        return;
    if (m_clef)
        m_clef->RemoveEvent(this);
    m_clef = clef;
    if (m_clef)
        m_clef->AddEvent(this);
}

const CClefChunk* CVeBaseChunk::GetClefFor(int32_t selector) {
    if (CVisitingVe* visitor = GetVisitingVe(selector))
        return visitor->GetClef();
    return GetClef();
}

const AccidentalTable& CVeBaseChunk::GetAccidentalsAfterFor(int32_t selector) {
    if (CVisitingVe* visitor = GetVisitingVe(selector))
        return visitor->GetAccidentalsAfter();
    return GetAccidentalsAfter();
}

CVisitingVe* CVeBaseChunk::GetVisitingVe(int32_t selector) {
    if (selector != kStaffSelectorAbove && selector != kStaffSelectorBelow)
        return nullptr;
    CVisitingVe*& link = selector == kStaffSelectorAbove ? m_visitingAbove : m_visitingBelow;
    if (link && link->IsInPlace())
        return link;
    // A visitor left behind in a staff that no longer stands next to this event's (a measure moved, a staff
    // came or went) is let go and a new one made where it belongs. It stays in its measure, whose pass leaves
    // it out, until the score settles (CMeasure::DropMisplacedVisitors): a read must not change the list of a
    // measure that may be walked further up.
    if (CVisitingVe* misplaced = link) {
        ForgetVisitingVe(misplaced);
        misplaced->ForgetShownEvent();
        if (CMeasure* measure = misplaced->GetMeasure())
            measure->MarkPitchContextStale();
    }
    // Visitors show vertical events; a visitor never gets visitors of its own.
    if (GetTag() != kVerticalEventTag)
        return nullptr;
    CMeasure* measure = GetMeasure();
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff)
        return nullptr;
    CMeasure* neighbour =
        selector == kStaffSelectorAbove ? measure->GetMeasureAbove(false) : measure->GetMeasureBelow(false);
    if (!neighbour)
        return nullptr;

    auto visitor = std::make_unique<CVisitingVe>(TakeNextObjectId(staff->GetIdCounter()), this, selector);
    visitor->SetMeasurePosition(GetPosition());
    CVisitingVe* raw = visitor.get();
    // The neighbouring measure takes the visitor into its list and owns it from then on.
    if (!raw->AttachToMeasure(neighbour))
        return nullptr;
    visitor.release();
    link = raw;
    neighbour->UpdatePitchContext();
    return raw;
}

void CVeBaseChunk::ForgetVisitingVe(const CVisitingVe* visitor) {
    if (m_visitingBelow == visitor)
        m_visitingBelow = nullptr;
    if (m_visitingAbove == visitor)
        m_visitingAbove = nullptr;
}

void CVeBaseChunk::DetachVisitingVes(std::vector<CScoreObject*>* removedList) {
    for (CVisitingVe* visitor : {m_visitingBelow, m_visitingAbove}) {
        if (!visitor)
            continue;
        ForgetVisitingVe(visitor);
        visitor->ForgetShownEvent();
        // The measure owns the visitor; taking it out destroys it. A visitor already out of every measure
        // belongs to whoever took it out.
        if (CMeasure* measure = visitor->GetMeasure())
            visitor->DetachFromMeasure(measure, true, removedList);
    }
}

void CVeBaseChunk::BuildAccidentalTables(AccidentalTable& state) {
    FillAccidentalTables(this, kStaffSelectorOwn, state);
}

void CVeBaseChunk::DrawVoiceParts(CScorePainter& /*painter*/, int32_t /*staff*/) {}

void CVeBaseChunk::CollectNotePitches(NotePitchList& /*list*/) {}

void CVeBaseChunk::RecordWrittenAccidentals(AccidentalTable& /*state*/, int32_t /*selector*/) {}

void CVeBaseChunk::RefreshNotePitchesOnStaff(int32_t /*selector*/) {}

void CVeBaseChunk::FillAccidentalTables(CVeBaseChunk* shown, int32_t selector, AccidentalTable& state) {
    m_before = state;
    if (shown)
        shown->RecordWrittenAccidentals(state, selector);
    m_after = state;
    if (shown)
        shown->RefreshNotePitchesOnStaff(selector);
}
