// Batch edits over the symbols of one staff: tuplet texts, invalid spanning symbols, arpeggio properties, the
// pan of every voice, and the measure passes over a range of measures.

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/ArpeggioChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");
// Undo label "Change controller value".
constexpr uint32_t kLabelChangeControllerValue = 44147;
constexpr int32_t kControllerPan = 10;

} // namespace

void CStaff::SetTupletText(COperationTransaction* transaction, int32_t actual, int32_t normal,
                           const std::string& text) {
    // Changing a ratio adds nothing to the list, so the walk may run over the live list.
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        auto* tuplet = dynamic_cast<CTupletChunkData*>(data.get());
        if (tuplet && tuplet->GetActual() == actual && tuplet->GetNormal() == normal)
            tuplet->SetRatioWithUndo(transaction, actual, normal, text);
    }
}

namespace {

// Only the louder and softer kinds are changed by the velocity batch edits.
bool IsDynamicsKind(int32_t kind) {
    return kind == CDynamicsChunkData::kTypeLouder || kind == CDynamicsChunkData::kTypeSofter;
}

// The dynamics lines of the tag and kind on the staff take the velocity range.
void SetDynamicsVelocities(const std::vector<std::unique_ptr<CLongChunkData>>& symbols,
                           COperationTransaction* transaction, uint32_t tag, int32_t begin, int32_t end,
                           int32_t kind) {
    if (!IsDynamicsKind(kind))
        return;
    for (const std::unique_ptr<CLongChunkData>& data : symbols) {
        auto* line = data->GetTag() == tag ? dynamic_cast<CDynamicsChunkData*>(data.get()) : nullptr;
        if (line && line->GetType() == kind)
            line->SetVelocityRangeWithUndo(transaction, begin, end);
    }
}

} // namespace

void CStaff::SetHairpinVelocities(COperationTransaction* transaction, int32_t begin, int32_t end,
                                  int32_t kind) {
    SetDynamicsVelocities(m_longChunks, transaction, CHairpinChunkData::kTag, begin, end, kind);
}

void CStaff::SetCrescendoVelocities(COperationTransaction* transaction, int32_t begin, int32_t end,
                                    int32_t kind) {
    SetDynamicsVelocities(m_longChunks, transaction, CCrescendoChunkData::kTag, begin, end, kind);
}

void CStaff::SetSlurExtension(COperationTransaction* transaction, int32_t value, bool on) {
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        if (auto* slur =
                data->GetTag() == CSlurChunkData::kTag ? dynamic_cast<CSlurChunkData*>(data.get()) : nullptr)
            slur->SetExtendDurationWithUndo(transaction, value, on);
    }
}

void CStaff::SetAccelerandoTempi(COperationTransaction* transaction, int32_t begin, int32_t end,
                                 int32_t kind) {
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        auto* line = dynamic_cast<CAccelerandoChunkData*>(data.get());
        if (line && line->GetType() == kind)
            line->SetTempoRangeWithUndo(transaction, begin, end);
    }
}

void CStaff::MoveLongChunksToEndsStaff(COperationTransaction* transaction) {
    // A symbol that moves leaves this staff's list: the walk runs over a copy, each found again by id.
    std::vector<int32_t> ids;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks)
        ids.push_back(data->GetId());
    for (int32_t id : ids) {
        if (CLongChunkData* data = FindLongChunkData(id))
            data->MoveToEndsStaff(transaction);
    }
}

void CStaff::RemoveInvalidLongChunks(COperationTransaction* transaction) {
    // Deleting one symbol may take others with it (a tremolo with its chord): the symbols are found again by
    // id before each deletion.
    std::vector<int32_t> invalid;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        if (!data->IsValid())
            invalid.push_back(data->GetId());
    }
    for (int32_t id : invalid) {
        if (CLongChunkData* data = FindLongChunkData(id))
            data->DeleteWithUndo(transaction);
    }
}

void CStaff::SetArpeggioProperty(COperationTransaction* transaction, uint8_t value) {
    for (CMeasure* measure : m_measures) {
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            CMeasureChunk* chunk = measure->GetChunk(i);
            if (!chunk || chunk->GetTag() != kTagVertical)
                continue;
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (CArpeggioChunk* arpeggio = event ? event->GetArpeggio() : nullptr)
                arpeggio->SetPropertyWithUndo(transaction, value);
        }
    }
}

void CStaff::SetPanAllVoices(COperationTransaction* transaction, int32_t pan) {
    CMeasure* first = GetMeasure(0);
    if (!transaction || !first)
        return;
    const int32_t value = (pan & 0x7F) << 7;
    transaction->Begin(kLabelChangeControllerValue);
    for (int32_t voice = 0; voice < kVoiceCount; ++voice) {
        transaction->Begin(kLabelChangeControllerValue);
        InsertControlEvChunk(transaction, first, transaction->NewObjectId(), 0, voice, kControllerPan, value);
        transaction->End();
    }
    transaction->End();
}

void CStaff::ApplyToVerticalsInRange(const TMeasureAction& action, const CMeasure* first,
                                     const CMeasure* last, int32_t index) {
    if (!action || GetMeasureCount() == 0)
        return;
    const int from = first ? IndexOfMeasure(first) : 0;
    const int to = last ? IndexOfMeasure(last) : GetMeasureCount() - 1;
    if (from < 0 || to < 0 || from > to)
        return;
    for (int slot = from; slot <= to; ++slot) {
        if (CMeasure* measure = GetMeasure(slot))
            action(*measure, index);
    }
}
