// Markers of spanning symbols that must leave a measure's content (before the measure is emptied or its
// leading and trailing parts go): each moves next to the content or into the neighbouring measure, or its
// symbol is deleted.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/MeasureChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagClef = MakeTag("clef");
constexpr int32_t kMeasureEnd = 0x8000;

// Clefs, markers and pieces do not count as content where a marker moves into a neighbouring measure.
bool IsContent(const CMeasureChunk& chunk) {
    return chunk.GetTag() != kTagClef && !chunk.IsLongChunkEnd() && !chunk.IsLongChunk();
}

// The first / last vertical event of the measure, or null.
const CMeasureChunk* FirstVertical(const CMeasure& measure) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        if (measure.GetChunk(i)->GetTag() == kTagVertical)
            return measure.GetChunk(i);
    }
    return nullptr;
}

const CMeasureChunk* LastVertical(const CMeasure& measure) {
    for (int i = measure.GetChunkCount() - 1; i >= 0; --i) {
        if (measure.GetChunk(i)->GetTag() == kTagVertical)
            return measure.GetChunk(i);
    }
    return nullptr;
}

CMeasure* PreviousMeasure(const CMeasure& measure) {
    const CStaff* staff = measure.GetStaff();
    const int slot = staff ? staff->IndexOfMeasure(&measure) : -1;
    return slot > 0 ? staff->GetMeasure(slot - 1) : nullptr;
}

// Deletes the marker's whole symbol through its kind, so that undo restores its values too; keep first
// names the pieces, the data object and both markers.
void DeleteSymbol(COperationTransaction* transaction, CLongChunkData& data,
                  std::vector<CScoreObject*>* keep) {
    if (keep) {
        data.GetPieces(*keep);
        keep->push_back(&data);
        if (data.GetStart())
            keep->push_back(data.GetStart());
        if (data.GetEnd())
            keep->push_back(data.GetEnd());
    }
    data.DeleteWithUndo(transaction);
}

bool IsKept(const std::vector<CScoreObject*>* keep, const CScoreObject* object) {
    return keep && std::find(keep->begin(), keep->end(), object) != keep->end();
}

} // namespace

void CMeasure::MoveMarkerOut(COperationTransaction* transaction, CMeasureChunk* chunk,
                             std::vector<CScoreObject*>* keep) {
    auto* marker = chunk && chunk->IsLongChunkEnd() ? dynamic_cast<CLongChunkEnd*>(chunk) : nullptr;
    CLongChunkData* data = marker ? marker->GetData() : nullptr;
    if (!data || (!marker->IsStart() && !marker->IsEnd()))
        return;
    const bool isStart = marker->IsStart();
    const CLongChunkEnd* partner = isStart ? data->GetEnd() : data->GetStart();

    if (const CMeasureChunk* event = isStart ? FirstVertical(*this) : LastVertical(*this)) {
        // The fractions are compared as numbers even when the partner stands in another measure.
        const bool partnerBeyond = partner && (isStart ? partner->GetPosition() >= event->GetPosition()
                                                       : partner->GetPosition() <= event->GetPosition());
        if (partnerBeyond)
            marker->SetPositionWithUndo(transaction, event->GetPosition() + (isStart ? -1 : 1));
        else
            DeleteSymbol(transaction, *data, keep);
        return;
    }

    CMeasure* neighbour = nullptr;
    if (partner && partner->GetMeasure() != this)
        neighbour = isStart ? (m_staff ? m_staff->GetNextMeasure(this) : nullptr) : PreviousMeasure(*this);
    if (!neighbour) {
        DeleteSymbol(transaction, *data, keep);
        return;
    }
    int32_t position = isStart ? 0 : kMeasureEnd;
    if (isStart) {
        for (int i = 0; i < neighbour->GetChunkCount(); ++i) {
            if (IsContent(*neighbour->GetChunk(i))) {
                position = neighbour->GetChunk(i)->GetPosition() - 1;
                break;
            }
        }
    } else {
        for (int i = neighbour->GetChunkCount() - 1; i >= 0; --i) {
            if (IsContent(*neighbour->GetChunk(i))) {
                position = neighbour->GetChunk(i)->GetPosition() + 1;
                break;
            }
        }
    }
    marker->MoveToMeasureWithUndo(transaction, neighbour, position);
}

void CMeasure::MoveLeadingMarkers(COperationTransaction* transaction, std::vector<CScoreObject*>* keep) {
    std::vector<int32_t> ids;
    for (int i = 0; i < GetChunkCount() && GetChunk(i)->GetTag() != kTagVertical; ++i)
        ids.push_back(GetChunk(i)->GetId());
    MoveMarkersOut(transaction, ids, keep);
}

void CMeasure::MoveTrailingMarkers(COperationTransaction* transaction, std::vector<CScoreObject*>* keep) {
    std::vector<int32_t> ids;
    for (int i = GetChunkCount() - 1; i >= 0 && GetChunk(i)->GetTag() != kTagVertical; --i)
        ids.push_back(GetChunk(i)->GetId());
    MoveMarkersOut(transaction, ids, keep);
}

void CMeasure::MoveMarkersOut(COperationTransaction* transaction, const std::vector<int32_t>& ids,
                              std::vector<CScoreObject*>* keep) {
    // The chunks are found again by id: moving a marker or deleting a symbol changes the list, and a marker
    // may have gone with an earlier one's symbol.
    for (int32_t id : ids) {
        auto* chunk = dynamic_cast<CMeasureChunk*>(FindChunkById(id));
        if (chunk && chunk->GetMeasure() == this && chunk->IsLongChunkEnd() && !IsKept(keep, chunk))
            MoveMarkerOut(transaction, chunk, keep);
    }
}
