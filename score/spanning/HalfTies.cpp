#include "score/spanning/HalfTies.h"

#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

CMeasure* MeasureOf(const CNoteChunk* note) {
    const CDurationChunk* chord = note ? note->GetStem() : nullptr;
    return chord ? chord->GetMeasure() : nullptr;
}

// The first (or last) vertical event of the measure that holds a chord with heads.
const CVerticalEventChunk* EdgeEventWithHeads(const CMeasure* measure, bool first) {
    if (!measure)
        return nullptr;
    std::vector<CMeasureChunk*> verticals;
    measure->CollectVerticals(verticals);
    const CVerticalEventChunk* found = nullptr;
    for (const CMeasureChunk* chunk : verticals) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (!event || event->IsGrace())
            continue;
        bool heads = false;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount && !heads; ++slot) {
            const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
            heads = chord && chord->GetNoteCount() > 0;
        }
        if (!heads)
            continue;
        if (!found || (first ? event->GetPosition() < found->GetPosition()
                             : event->GetPosition() > found->GetPosition()))
            found = event;
    }
    return found;
}

// A head of the event at the staff position that the tie may take on the given side: free there, or tied
// there by a tie that has no other head. Null when none.
CNoteChunk* PartnerHead(const CVerticalEventChunk* event, int32_t position, bool asEnd) {
    if (!event)
        return nullptr;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
        for (int i = 0; chord && i < chord->GetNoteCount(); ++i) {
            CNoteChunk* head = chord->GetNoteAt(i);
            if (!head || head->GetPositionWord() != position)
                continue;
            const CTieChunkData* held = head->GetTie(asEnd ? 0 : 1);
            if (!held || !(asEnd ? held->GetStartNote() : held->GetEndNote()))
                return head;
        }
    }
    return nullptr;
}

// Deletes a tie after releasing its heads.
void DeleteTie(CTieChunkData* tie) {
    tie->SetNote(1, nullptr);
    tie->SetNote(0, nullptr);
    tie->DeleteFromStaff(nullptr);
}

} // namespace

CTieChunkData* JoinHalfTie(CTieChunkData* tie) {
    if (!tie)
        return nullptr;
    CNoteChunk* start = tie->GetStartNote();
    CNoteChunk* end = tie->GetEndNote();
    if ((start == nullptr) == (end == nullptr))
        return nullptr;
    if (start) {
        const CMeasure* measure = MeasureOf(start);
        CNoteChunk* head = PartnerHead(EdgeEventWithHeads(measure ? measure->GetNext() : nullptr, true),
                                       start->GetPositionWord(), true);
        if (!head)
            return nullptr;
        // The head's own half (a tie with only this end) gives way to this one.
        if (CTieChunkData* half = head->GetTie(0))
            DeleteTie(half);
        if (!tie->SetNote(1, head))
            return nullptr;
        tie->RebuildPieces();
        return tie;
    }
    const CMeasure* measure = MeasureOf(end);
    CNoteChunk* head = PartnerHead(EdgeEventWithHeads(measure ? measure->GetPrev() : nullptr, false),
                                   end->GetPositionWord(), false);
    if (!head)
        return nullptr;
    // A half that starts on the head keeps its place in the staff and takes this tie's head.
    CTieChunkData* whole = head->GetTie(1);
    if (whole) {
        DeleteTie(tie);
    } else {
        whole = tie;
        if (!whole->SetNote(0, head))
            return nullptr;
    }
    if (whole->GetEndNote() != end && !whole->SetNote(1, end))
        return nullptr;
    whole->RebuildPieces();
    return whole;
}

void JoinOrDropHalfTies(CStaff* staff) {
    if (!staff)
        return;
    const auto halves = [staff](bool withStart) {
        std::vector<CTieChunkData*> list;
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            auto* tie = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(i));
            if (tie && !tie->IsComplete() && (tie->GetStartNote() != nullptr) == withStart)
                list.push_back(tie);
        }
        return list;
    };
    // Halves with a start first: joining one deletes at most a half with only an end, never one of this list.
    for (CTieChunkData* tie : halves(true))
        JoinHalfTie(tie);
    // A half with only an end that still finds a start deletes at most itself.
    for (CTieChunkData* tie : halves(false))
        JoinHalfTie(tie);
    for (int i = staff->GetLongChunkCount() - 1; i >= 0; --i) {
        auto* tie = dynamic_cast<CTieChunkData*>(staff->GetLongChunk(i));
        if (tie && !tie->IsComplete())
            DeleteTie(tie);
    }
}
