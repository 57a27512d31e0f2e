#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/PedalChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

// Keeps the visitors of a symbol that acts on every staff of its grand staff (a pedal mark, a pedal-line
// step): one visitor in each other staff of the owner's barline group, in that staff's measure of the owner's
// system, at the owner's position. The measures own the visitors; the owner keeps the list.
//
// `release(visitor)` takes a visitor out of the owner's list and clears its link to the owner;
// `make(id)` makes a new visitor linked to the owner.
template <typename Visitor, typename Release, typename Make>
void UpdateGroupVisitors(CMeasureChunk& owner, std::vector<Visitor*>& visitors, Release release, Make make) {
    CMeasure* measure = owner.GetMeasure();
    CStaff* staff = owner.GetStaff();
    const std::vector<CStaff*> group = staff ? CPedalChunk::GroupStaves(staff) : std::vector<CStaff*>();

    // 1. Visitors outside the group (or in the owner's own staff) or in another system go.
    if (staff) {
        for (Visitor* visitor : std::vector<Visitor*>(visitors)) {
            CMeasure* where = visitor->GetMeasure();
            CStaff* visitorStaff = visitor->GetStaff();
            const bool inGroup = visitorStaff && visitorStaff != staff &&
                                 std::find(group.begin(), group.end(), visitorStaff) != group.end();
            if (inGroup && where && measure && where->GetSystem() == measure->GetSystem())
                continue;
            release(visitor);
            if (where)
                visitor->DetachFromMeasure(where, true, nullptr);
            else
                delete visitor;
        }
    }

    // 2. The visitors stand where the owner stands; their measures keep their lists in order.
    for (Visitor* visitor : visitors) {
        if (visitor->GetPosition() == owner.GetPosition())
            continue;
        visitor->SetMeasurePosition(owner.GetPosition());
        if (CMeasure* where = visitor->GetMeasure())
            where->SortChunks();
    }

    // 3. Every other staff of the group without a visitor gets one in its measure of the owner's system.
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!staff || !system)
        return;
    for (CStaff* other : group) {
        if (other == staff)
            continue;
        const bool visited = std::any_of(visitors.begin(), visitors.end(),
                                         [other](const Visitor* v) { return v->GetStaff() == other; });
        if (visited)
            continue;
        CMeasure* target = other->GetMeasure(system->GetColumnIndex());
        if (!target)
            continue;
        std::unique_ptr<Visitor> visitor = make(TakeNextObjectId(staff->GetIdCounter()));
        visitor->SetMeasurePosition(owner.GetPosition());
        if (!visitor->AttachToMeasure(target))
            continue;
        visitors.push_back(visitor.release());
    }
}
