/*
 * Keeps a pedal mark and its visiting copies on the other staves of the barline group in step.
 * Attaching the mark or changing its position first lets the base class do its part and then
 * updates the visitors; a new position also rebuilds the controller events in the MIDI measures.
 * Pedal and visitor point at each other, so each path that removes a visitor has to clear both
 * sides.
 */
#include "score/model/PedalChunk.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "midi/model/MidiScoreBuilder.h"
#include "score/model/DocumentContext.h"
#include "score/model/GroupVisitors.h"
#include "score/model/VisitingPedalChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// Re-derives the controller events a pedal symbol has in its measure's MIDI partner.
void RefreshPedalEvents(IControlChange& pedal, const CMeasure* measure) {
    // A pedal without events has none to bring up to date, so a move does not create them.
    if (pedal.GetEvents().empty())
        return;
    if (CMidiMeasure* midiMeasure = measure ? measure->GetMidiMeasure() : nullptr)
        BuildControlChanges(&pedal, midiMeasure, nullptr);
}

} // namespace

CPedalChunk::CPedalChunk(int32_t id, int32_t kind) : CPedalBaseChunk(kTag, id, kind) {
    // Done here because a base class constructor cannot reach this class's override.
    UpdateWidth();
}

CPedalChunk::~CPedalChunk() {
    // The list is emptied before the walk: a dying visitor takes itself out through RemoveVisitor,
    // which would otherwise change the vector under the loop.
    for (CVisitingPedalChunk* visitor : std::exchange(m_visitors, {})) {
        visitor->m_pedal = nullptr;
        // A visitor in a measure is owned by that measure and must leave through it; one without a
        // measure has no other owner and is deleted directly.
        if (CMeasure* measure = visitor->GetMeasure())
            visitor->DetachFromMeasure(measure, true, nullptr);
        else
            delete visitor;
    }
}

// Walks both ways from the given staff. For a group of three entered at its middle staff the
// result is middle, upper, lower; a staff without the GroupBrace flag gives an empty list.
std::vector<CStaff*> CPedalChunk::GroupStaves(CStaff* staff) {
    std::vector<CStaff*> staves;
    // Upwards while the staves are joined, up to and including the one that starts the group; then downwards
    // up to the one that ends it.
    for (CStaff* above = staff; above && (above->GetGroupFlags() & CStaff::GroupBrace);
         above = above->GetPrev()) {
        staves.push_back(above);
        if (above->GetGroupFlags() & CStaff::GroupBraceStart)
            break;
    }
    for (CStaff* below = staff; below && (below->GetGroupFlags() & CStaff::GroupBrace);
         below = below->GetNext()) {
        // The upward walk has already added the starting staff.
        if (below != staff)
            staves.push_back(below);
        if (below->GetGroupFlags() & CStaff::GroupBraceEnd)
            break;
    }
    return staves;
}

void CPedalChunk::UpdateVisitors() {
    UpdateGroupVisitors(
        *this, m_visitors,
        [this](CVisitingPedalChunk* visitor) {
            // Takes the visitor out of the list and clears its back pointer, so neither side keeps
            // a link to the other.
            RemoveVisitor(visitor);
            visitor->m_pedal = nullptr;
        },
        [this](int32_t id) { return std::make_unique<CVisitingPedalChunk>(id, GetKind(), this); });
}

void CPedalChunk::RemoveVisitor(const CVisitingPedalChunk* visitor) {
    m_visitors.erase(std::remove(m_visitors.begin(), m_visitors.end(), visitor), m_visitors.end());
}

bool CPedalChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                 uint32_t extra) const {
    (void)area;
    const bool ownTool = command == kCommandPedalDown || command == kCommandPedalUp;
    return MatchesSimpleCommand(mode, command, extra, ownTool, false, false, false);
}

bool CPedalChunk::AttachToMeasure(CMeasure* measure) {
    // A refused attachment leaves the visitors as they were.
    if (!CPedalBaseChunk::AttachToMeasure(measure))
        return false;
    UpdateVisitors();
    return true;
}

void CPedalChunk::SetMeasurePosition(int32_t position) {
    CPedalBaseChunk::SetMeasurePosition(position);
    // The visitors must have the new position before their events are derived from it below.
    UpdateVisitors();
    // The controller events play at the mark's time, on every staff of the group: they follow the move.
    RefreshPedalEvents(*this, GetMeasure());
    for (CVisitingPedalChunk* visitor : m_visitors)
        RefreshPedalEvents(*visitor, visitor->GetMeasure());
}

CPedalChunk* InsertPedal(COperationTransaction* transaction, CMeasure* measure, int32_t kind,
                         int32_t position) {
    // Gives null both when nothing was inserted and when the new chunk is of another class.
    return dynamic_cast<CPedalChunk*>(
        InsertSimpleMeasureChunk(transaction, measure, CPedalChunk::kTag, kind, position));
}
