// The staff's tuplets made or hidden in bulk: a tuplet put over every beamed group that reads as a pattern,
// and the hidden state given to the tuplets of one ratio over a run of measures.

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/SymbolGroupCode.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

constexpr uint32_t kTagRest = MakeTag("rest");

bool IsRest(const CDurationChunk* chunk) {
    return chunk && chunk->GetTag() == kTagRest;
}

// The symbols of a beamed group in its measure and voice, widened by up to `before` rests directly in front
// of its first chord and `after` rests directly behind its last one. Empty when the beam's ends lie in two
// measures.
std::vector<CDurationChunk*> GroupWithRests(const CBeamChunkData& beam, int before, int after) {
    CDurationChunk* first = beam.GetFirstStem();
    CDurationChunk* last = beam.GetLastStem();
    CMeasure* measure = first ? first->GetMeasure() : nullptr;
    if (!measure || !last || last->GetMeasure() != measure)
        return {};
    const int voice = first->GetVoice();
    for (int i = 0; i < before; ++i) {
        CDurationChunk* rest = measure->FindPrevVoiceChunk(first, voice);
        if (!IsRest(rest))
            break;
        first = rest;
    }
    for (int i = 0; i < after; ++i) {
        CDurationChunk* rest = measure->FindNextVoiceChunk(last, voice);
        if (!IsRest(rest))
            break;
        last = rest;
    }
    std::vector<CDurationChunk*> group{first};
    for (CDurationChunk* chunk = first; chunk != last;) {
        chunk = measure->FindNextVoiceChunk(chunk, voice);
        if (!chunk)
            return {};
        group.push_back(chunk);
    }
    return group;
}

bool AnyInTuplet(const std::vector<CDurationChunk*>& group) {
    for (const CDurationChunk* chunk : group) {
        if (chunk->GetTupletCount() > 0)
            return true;
    }
    return false;
}

} // namespace

int CStaff::CreateTupletsForBeams(COperationTransaction* transaction, const std::string& pattern,
                                  int32_t actual, int32_t normal, const std::string& text) {
    const int leadingRests = CountLeadingRests(pattern);
    const int trailingRests = CountTrailingRests(pattern);
    // The beams are collected first: every new tuplet adds to the staff's list of spanning symbols.
    std::vector<CBeamChunkData*> beams;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        if (auto* beam = dynamic_cast<CBeamChunkData*>(data.get()))
            beams.push_back(beam);
    }
    int made = 0;
    for (CBeamChunkData* beam : beams) {
        const std::vector<CDurationChunk*> group = GroupWithRests(*beam, leadingRests, trailingRests);
        // A group that already plays as a tuplet would be scaled twice.
        if (group.empty() || AnyInTuplet(group))
            continue;
        std::string code;
        for (const CDurationChunk* chunk : group)
            AppendDurationCode(code, IsRest(chunk), chunk->GetNoteValue(), chunk->GetDots());
        if (code != pattern)
            continue;
        CMeasure* measure = group.front()->GetMeasure();
        CTupletChunkData* tuplet = CreateTuplet(transaction, measure, group.front()->GetPosition() - 1,
                                                measure, group.back()->GetPosition() + 1);
        if (!tuplet)
            continue;
        // Only the beam's own voice plays in the tuplet's time, as when the user draws one over a selection.
        tuplet->SetVoiceWithUndo(transaction, group.front()->GetVoice());
        tuplet->SetRatioWithUndo(transaction, actual, normal, text);
        ++made;
    }
    UpdateLongChunkExtents();
    RefreshLongChunks();
    return made;
}

void CStaff::FitTupletsToVoicesAndBeams() {
    // A copy: fitting moves markers, which may refresh the staff's list of spanning symbols.
    std::vector<CTupletChunkData*> tuplets;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        if (auto* tuplet = dynamic_cast<CTupletChunkData*>(data.get()))
            tuplets.push_back(tuplet);
    }
    for (CTupletChunkData* tuplet : tuplets)
        tuplet->FitToBeams();
}

void CStaff::SetTupletsHidden(COperationTransaction* transaction, const CTupletChunkData* from, bool hidden) {
    const CLongChunkEnd* startMarker = from != nullptr ? from->GetStart() : nullptr;
    const int first =
        startMarker && startMarker->GetMeasure() ? IndexOfMeasure(startMarker->GetMeasure()) : -1;
    if (first < 0)
        return;
    int lastChanged = first;
    bool passedFrom = false;
    for (int slot = first; slot < GetMeasureCount(); ++slot) {
        const CMeasure* measure = GetMeasure(slot);
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure->GetChunk(i);
            if (chunk->GetTag() != CTupletChunkData::kStartTag)
                continue;
            const auto* marker = dynamic_cast<const CLongChunkEnd*>(chunk);
            auto* tuplet = marker ? dynamic_cast<CTupletChunkData*>(marker->GetData()) : nullptr;
            if (tuplet == nullptr)
                continue;
            if (!passedFrom) {
                passedFrom = tuplet == from;
                continue;
            }
            if (slot > lastChanged + 1)
                return;
            if (tuplet->GetActual() == from->GetActual() && tuplet->GetNormal() == from->GetNormal()) {
                tuplet->SetHiddenWithUndo(transaction, hidden);
                lastChanged = slot;
            }
        }
    }
}
