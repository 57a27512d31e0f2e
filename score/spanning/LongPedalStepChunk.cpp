/*
 * Keeps a pedal step, its place on the line and its copies in the other staves of the barline
 * group in agreement, so that the sustain controller plays on every staff. What a step sends is
 * not stored: count, voice and value are derived on request from whether the line has it as first,
 * last or middle step, and the visiting steps pass the same questions on to it. Attaching to a
 * measure or changing position therefore updates the visitors, and a new link or position makes
 * the playback events again. Edits made on handles go to the line for pitch and height, and to the
 * step for dragging.
 */
#include "score/spanning/LongPedalStepChunk.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/GroupVisitors.h"
#include "score/model/TempoChange.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// Deletes the controller events the playback holds for the symbol.
void DeleteControlEvents(IControlChange& control) {
    // A copy: deleting an event takes it out of the symbol's list.
    const std::vector<IControlChange::tagEventEntry> events = control.GetEvents();
    for (const IControlChange::tagEventEntry& entry : events) {
        // An event placed in a playback measure is deleted through that measure; one without a
        // measure is only unregistered from the symbol.
        if (CMidiMeasure* holder = entry.event ? entry.event->GetMeasure() : nullptr)
            holder->DeleteEvent(entry.event);
        else if (entry.event)
            control.UnregisterEvent(entry.event);
    }
}

// Does nothing for a symbol without a measure, or when its measure has no playback measure yet.
void BuildEventsIn(IControlChange& control, const CMeasure* measure) {
    if (CMidiMeasure* midiMeasure = measure ? measure->GetMidiMeasure() : nullptr)
        BuildControlChanges(&control, midiMeasure, nullptr);
}

} // namespace

CLongPedalStepChunk::CLongPedalStepChunk(int32_t id) : CLongChunkEnd(kTag, id) {}

CLongPedalStepChunk::~CLongPedalStepChunk() {
    // The line lets go of the step here: once this body has run the step is no longer one to the marker's
    // own detach.
    if (CLongPedalChunkData* pedal = GetPedal())
        pedal->RemoveStep(this, false);
    // The list is emptied before the loop and each link is cleared before the visitor goes, so the
    // visitor's destructor does not call back into a step that is being destroyed.
    for (CLongPedalStepVisitingChunk* visitor : std::exchange(m_visitors, {})) {
        visitor->m_step = nullptr;
        if (CMeasure* measure = visitor->GetMeasure())
            visitor->DetachFromMeasure(measure, true, nullptr);
        else
            delete visitor;
    }
}

// Null when the step has no link or the link is to a spanning symbol of another type; the callers
// here test for that.
CLongPedalChunkData* CLongPedalStepChunk::GetPedal() const {
    return dynamic_cast<CLongPedalChunkData*>(GetData());
}

// The order matters: the old events go before the link changes, and the new ones are built after
// it, because their number and values are read through the link. With null the count becomes 0 and
// nothing is built.
void CLongPedalStepChunk::SetPedal(CLongPedalChunkData* pedal) {
    RemoveControlChangeEvents();
    SetDataLink(pedal);
    BuildControlChangeEvents();
}

// Works from the events actually held, not from GetEventCount, so it does not depend on the step's
// current place on the line.
void CLongPedalStepChunk::RemoveControlChangeEvents() {
    if (!GetEvents().empty())
        DeleteControlEvents(*this);
    for (CLongPedalStepVisitingChunk* visitor : m_visitors) {
        if (!visitor->GetEvents().empty())
            DeleteControlEvents(*visitor);
    }
}

void CLongPedalStepChunk::BuildControlChangeEvents() {
    if (GetEventCount() == 0)
        return;
    BuildEventsIn(*this, GetMeasure());
    for (CLongPedalStepVisitingChunk* visitor : m_visitors)
        BuildEventsIn(*visitor, visitor->GetMeasure());
}

// Unlike BuildControlChangeEvents it does not stop at a count of 0. The count can change with the
// place: a last step that becomes a middle one goes from 4 events to 12.
void CLongPedalStepChunk::RefreshControlChangeEvents() {
    BuildEventsIn(*this, GetMeasure());
    for (CLongPedalStepVisitingChunk* visitor : m_visitors)
        BuildEventsIn(*visitor, visitor->GetMeasure());
}

// ---- Visitors
// -------------------------------------------------------------------------------------------------

void CLongPedalStepChunk::UpdateVisitors() {
    UpdateGroupVisitors(
        *this, m_visitors,
        [this](CLongPedalStepVisitingChunk* visitor) {
            // Both sides of the link are cut here, so the visitor's destructor finds no step to
            // report to.
            RemoveVisitor(visitor);
            visitor->m_step = nullptr;
        },
        [this](int32_t id) { return std::make_unique<CLongPedalStepVisitingChunk>(id, this); });
}

void CLongPedalStepChunk::RemoveVisitor(const CLongPedalStepVisitingChunk* visitor) {
    std::erase(m_visitors, visitor);
}

// ---- Playback
// -------------------------------------------------------------------------------------------------

int32_t CLongPedalStepChunk::GetEventCount() const {
    const CLongPedalChunkData* pedal = GetPedal();
    if (!pedal)
        return 0;
    // A lone step is both first and last. Testing for first makes it press the pedal with 8
    // events; GetEventKind and GetEventValue must test in the same order, or count and values
    // would disagree.
    if (pedal->IsFirstStep(this))
        return 8;
    return pedal->IsLastStep(this) ? 4 : 12;
}

int32_t CLongPedalStepChunk::GetEventKind(int32_t index) const {
    const CLongPedalChunkData* pedal = GetPedal();
    if (!pedal || index < 0)
        return 0;
    // For example, index 5 of a first step is voice 5 / 2 = 2, and index 8 of a middle step is
    // voice 8 / 3 = 2. Only negative indexes are refused; larger ones wrap round.
    if (pedal->IsFirstStep(this))
        return (index / 2) % 4;
    return pedal->IsLastStep(this) ? index % 4 : (index / 3) % 4;
}

int32_t CLongPedalStepChunk::GetEventValue(int32_t index) const {
    const CLongPedalChunkData* pedal = GetPedal();
    if (!pedal || index < 0)
        return 0;
    if (pedal->IsFirstStep(this))
        return index % 2 == 1 ? 127 : 0;
    if (pedal->IsLastStep(this))
        return 0;
    // Each voice of a middle step gets three events in a row with the values 0, 0, 127: indexes 6
    // and 7 release voice 2 and index 8 presses it again.
    return index % 3 == 2 ? 127 : 0;
}

void CLongPedalStepChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system,
                                     int32_t /*reserved*/, int32_t time) {
    MoveMeasureChunkToTime(this, transaction, system, time);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

void CLongPedalStepChunk::PlaceHandles(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                       int32_t measureX) {
    const CLongPedalChunkData* pedal = GetPedal();
    if (!pedal)
        return;
    // The sums are made in 64 bits and then clamped, so extreme coordinates stop at the limit
    // instead of overflowing.
    const int32_t x = ClampToInt32(int64_t(measureX) + GetX());
    const int64_t base = pedal->GetBasePitch();
    auto add = [&](int32_t kind, int32_t type, int64_t y) {
        const int32_t index = pool.Allocate();
        CChunkPlacement* placement = pool.GetRecord(index);
        if (!placement)
            return;
        placement->Set(x, ClampToInt32(y), kind, this, type);
        placement->SetFlags(CChunkPlacement::kFlagLineX);
        // The caller's list holds pool indexes, not pointers; a handle for which the pool gives no
        // record is left out.
        placements.push_back(index);
    };
    if (pedal->IsFirstStep(this) || pedal->IsLastStep(this)) {
        add(kPlacementEnd, kHandleBase, base);
        add(kPlacementEnd, kHandleTop, base + pedal->GetHeight());
    } else {
        // With the default height 2304 the handle lies 1152 above the base pitch.
        add(kPlacementMiddle, kHandleMiddle, base + pedal->GetHeight() / 2);
    }
}

void CLongPedalStepChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                           COperationTransaction* transaction) {
    CLongPedalChunkData* pedal = GetPedal();
    if (!placement || !pedal)
        return;
    // The flags combine: type 3 is 2 + 1 and type 5 is 4 + 1, so one handle can change the line
    // and drag the step in the same action.
    const int32_t flags = placement->GetPoint();
    if (flags & kEditBasePitch)
        pedal->SetBasePitchWithUndo(transaction, verticalValue);
    // The height is measured from the base pitch: a vertical value of 3304 over a base pitch of
    // 1000 gives 2304.
    if (flags & kEditHeight)
        pedal->SetMainPropertyWithUndo(transaction,
                                       ClampToInt32(int64_t(verticalValue) - pedal->GetBasePitch()));
    if (flags & kEditDrag)
        DragTo(ClampToInt32(int64_t(x) - placement->GetExtra()), placement->GetStaffLine(), transaction);
}

bool CLongPedalStepChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    // The step leaves the line first, while it still exists as a measure chunk; a step without a
    // line is simply deleted.
    if (CLongPedalChunkData* pedal = GetPedal())
        pedal->DissociateWithUndo(transaction, this);
    return CMeasureChunk::DeleteWithUndo(transaction, flag);
}

void CLongPedalStepChunk::PasteCopy(CMeasure* /*target*/, COperationTransaction* /*transaction*/,
                                    PasteMap& /*pasteMap*/, int32_t /*reserved*/,
                                    int32_t /*positionOffset*/) {}

bool CLongPedalStepChunk::AttachToMeasure(CMeasure* measure) {
    // A refused measure leaves the visitors as they were. They are updated only afterwards, since
    // their staves and system follow from the step's measure.
    if (!CLongChunkEnd::AttachToMeasure(measure))
        return false;
    UpdateVisitors();
    return true;
}

void CLongPedalStepChunk::SetMeasurePosition(int32_t position) {
    // The position is stored first because the visitors copy it from the step.
    CLongChunkEnd::SetMeasurePosition(position);
    UpdateVisitors();
    // The controller events play at the step's time, on every staff of the group: they follow the move.
    RefreshControlChangeEvents();
}

// ---- Visiting step
// --------------------------------------------------------------------------------------------

CLongPedalStepVisitingChunk::CLongPedalStepVisitingChunk(int32_t id, CLongPedalStepChunk* step)
    : CMeasureChunk(kTag, id), m_step(step) {}

CLongPedalStepVisitingChunk::~CLongPedalStepVisitingChunk() {
    // The link is already null when the step itself removes the visitor.
    if (m_step)
        m_step->RemoveVisitor(this);
}

void CLongPedalStepVisitingChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system,
                                             int32_t reserved, int32_t time) {
    // Moving a visitor moves the step, whose new position then reaches all its visitors.
    if (m_step)
        m_step->MoveToTime(transaction, system, reserved, time);
}

void CLongPedalStepVisitingChunk::BuildHitRects(CChunkHitRectPool& /*pool*/, int32_t /*xOffset*/,
                                                int32_t /*sizeUnit*/, std::vector<int32_t>& /*hitRects*/) {}

bool CLongPedalStepVisitingChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/,
                                                 uint32_t /*command*/, uint32_t /*extra*/) const {
    return false;
}

bool CLongPedalStepVisitingChunk::DeleteWithUndo(COperationTransaction* /*transaction*/, int32_t /*flag*/) {
    return false;
}

void CLongPedalStepVisitingChunk::PasteCopy(CMeasure* /*target*/, COperationTransaction* /*transaction*/,
                                            PasteMap& /*pasteMap*/, int32_t /*reserved*/,
                                            int32_t /*positionOffset*/) {}

// Nothing needs storing, as a step makes its visitors anew when it is attached to a measure.
void CLongPedalStepVisitingChunk::Save(CZudWriter& /*writer*/, bool /*selectionOnly*/) {}

void CLongPedalStepVisitingChunk::Read(CZudReader& /*reader*/) {}
