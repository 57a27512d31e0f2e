#include "score/model/PedalChunk.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "score/model/DocumentContext.h"
#include "score/model/VisitingPedalChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

CPedalChunk::CPedalChunk(int32_t id, int32_t kind) : CPedalBaseChunk(kTag, id, kind) {
    UpdateWidth();
}

CPedalChunk::~CPedalChunk() {
    for (CVisitingPedalChunk* visitor : std::exchange(m_visitors, {})) {
        visitor->m_pedal = nullptr;
        if (CMeasure* measure = visitor->GetMeasure())
            visitor->DetachFromMeasure(measure, true, nullptr);
        else
            delete visitor;
    }
}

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
        if (below != staff)
            staves.push_back(below);
        if (below->GetGroupFlags() & CStaff::GroupBraceEnd)
            break;
    }
    return staves;
}

void CPedalChunk::UpdateVisitors() {
    CMeasure* measure = GetMeasure();
    CStaff* staff = GetStaff();
    const std::vector<CStaff*> group = staff ? GroupStaves(staff) : std::vector<CStaff*>();

    // 1. Visitors outside the group (or in the pedal's own staff) or in another system go.
    if (staff) {
        for (CVisitingPedalChunk* visitor : std::vector<CVisitingPedalChunk*>(m_visitors)) {
            CMeasure* where = visitor->GetMeasure();
            CStaff* visitorStaff = visitor->GetStaff();
            const bool inGroup = visitorStaff && visitorStaff != staff &&
                                 std::find(group.begin(), group.end(), visitorStaff) != group.end();
            if (inGroup && where && where->GetSystem() == measure->GetSystem())
                continue;
            RemoveVisitor(visitor);
            visitor->m_pedal = nullptr;
            if (where)
                visitor->DetachFromMeasure(where, true, nullptr);
            else
                delete visitor;
        }
    }

    // 2. The visitors stand where the pedal stands; their measures keep their lists in order.
    for (CVisitingPedalChunk* visitor : m_visitors) {
        if (visitor->GetPosition() == GetPosition())
            continue;
        visitor->SetMeasurePosition(GetPosition());
        if (CMeasure* where = visitor->GetMeasure())
            where->SortChunks();
    }

    // 3. Every other staff of the group without a visitor gets one in its measure of the pedal's system.
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!staff || !system)
        return;
    for (CStaff* other : group) {
        if (other == staff)
            continue;
        const bool visited =
            std::any_of(m_visitors.begin(), m_visitors.end(),
                        [other](const CVisitingPedalChunk* v) { return v->GetStaff() == other; });
        if (visited)
            continue;
        CMeasure* target = other->GetMeasure(system->GetColumnIndex());
        if (!target)
            continue;
        auto visitor =
            std::make_unique<CVisitingPedalChunk>(TakeNextObjectId(staff->GetIdCounter()), GetKind(), this);
        visitor->SetMeasurePosition(GetPosition());
        if (!visitor->AttachToMeasure(target))
            continue;
        m_visitors.push_back(visitor.release());
    }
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
    if (!CPedalBaseChunk::AttachToMeasure(measure))
        return false;
    UpdateVisitors();
    return true;
}

void CPedalChunk::SetMeasurePosition(int32_t position) {
    CPedalBaseChunk::SetMeasurePosition(position);
    UpdateVisitors();
}

CPedalChunk* InsertPedal(COperationTransaction* transaction, CMeasure* measure, int32_t kind,
                         int32_t position) {
    return dynamic_cast<CPedalChunk*>(
        InsertSimpleMeasureChunk(transaction, measure, CPedalChunk::kTag, kind, position));
}
