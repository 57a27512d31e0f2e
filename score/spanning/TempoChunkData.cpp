#include "score/spanning/TempoChunkData.h"

#include <algorithm>

#include "platform/Arithmetic.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Staff.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");

} // namespace

CTempoChunkData::CTempoChunkData(uint32_t tag, int32_t id) : CLongChunkData(tag, id) {}

CTempoChunkData::~CTempoChunkData() {
    ClearAssociations();
}

int32_t CTempoChunkData::GetEndIndent(int32_t staffSize) const {
    return ClampToInt32(int64_t(staffSize) * 9 / 8);
}

void CTempoChunkData::AddAssociatedChunk(CVerticalEventChunk* event) {
    if (event)
        m_events.push_back(event);
}

void CTempoChunkData::RemoveAssociatedChunk(CVerticalEventChunk* event) {
    std::erase(m_events, event);
}

void CTempoChunkData::ClearAssociations() {
    const std::vector<CVerticalEventChunk*> events = m_events;
    for (CVerticalEventChunk* event : events)
        event->RemoveTempoChange(this);
    m_events.clear();
}

void CTempoChunkData::AssociateEvents() {
    ClearAssociations();
    CLongChunkEnd* start = GetStart();
    CStaff* staff = start ? start->GetStaff() : nullptr;
    if (!staff)
        return;
    // Along the staff's chunks across measures, up to (not including) the end marker or the staff's end.
    for (CMeasureChunk* chunk = staff->FindNextChunk(start, 0); chunk && chunk != GetEnd();
         chunk = staff->FindNextChunk(chunk, 0)) {
        if (chunk->GetTag() != kTagVertical)
            continue;
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
            event->AddTempoChange(this);
    }
}

void CTempoChunkData::HighlightAssociatedChunks(bool on) {
    for (CVerticalEventChunk* event : m_events) {
        if (on)
            event->SetHighlight();
        else
            event->ClearHighlight();
    }
}

int32_t CTempoChunkData::GetStartTime() const {
    // Ticks come from the MIDI system of the first event's measure; without a MIDI model there is none.
    return 0;
}

int32_t CTempoChunkData::GetEndTime() const {
    // Ticks come from the MIDI system of the last event's measure; without a MIDI model there is none.
    return 0;
}

void CTempoChunkData::ReadBase(CZudReader& reader) {
    CLongChunkData::Read(reader);
    reader.ReadField(m_basePitch);
}

void CTempoChunkData::WriteBase(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteI32(m_basePitch);
}
