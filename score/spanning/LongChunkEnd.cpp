#include "score/spanning/LongChunkEnd.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkData.h"

CLongChunkEnd::~CLongChunkEnd() {
    if (m_data)
        m_data->DetachEnd(this);
}

bool CLongChunkEnd::IsStart() const {
    return m_data && m_data->GetStart() == this;
}

bool CLongChunkEnd::IsEnd() const {
    return m_data && m_data->GetEnd() == this;
}

int32_t CLongChunkEnd::GetVoice() const {
    return m_data ? m_data->GetVoice() : -1;
}

void CLongChunkEnd::SetInSelection(bool inSelection) {
    CMeasureChunk::SetInSelection(inSelection);
    if (m_data && m_data->IsInSelection() != inSelection)
        m_data->SetInSelection(inSelection);
}

void CLongChunkEnd::SelectIfInVoices(const int32_t* voices, int count) {
    for (int i = 0; voices && i < count; ++i) {
        if (m_data && m_data->GetVoice() == voices[i])
            SetInSelection(true);
    }
}

bool CLongChunkEnd::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (m_data)
        return m_data->DeleteWithUndo(transaction);
    return CMeasureChunk::DeleteWithUndo(transaction, flag);
}

void CLongChunkEnd::PrepareReferences() {
    CMeasureChunk::PrepareReferences();
    PendingReferences()[kDataRow].assign(1, 0);
}

void CLongChunkEnd::Read(CZudReader& reader) {
    CMeasureChunk::Read(reader);
    if (PendingReferences().size() <= size_t(kDataRow) || PendingReferences()[kDataRow].empty())
        PrepareReferences();
    reader.ReadField(PendingReferences()[kDataRow][0]);
}

void CLongChunkEnd::ResolveReference(CScoreObject* object) {
    auto* data = dynamic_cast<CLongChunkData*>(object);
    if (data && object->GetId() != 0 && object->GetId() == GetPendingDataId()) {
        // Only a data object of the marker's own stem; it checks that its record names this marker.
        if (CLongChunkData::StemOf(object->GetTag()) == CLongChunkData::StemOf(GetTag()))
            data->ResolveReference(this);
        return;
    }
    CMeasureChunk::ResolveReference(object);
}

void CLongChunkEnd::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU32(m_data ? uint32_t(m_data->GetId()) : 0u);
}

int32_t CLongChunkEnd::GetPendingDataId() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() <= size_t(kDataRow) || rows[kDataRow].empty())
        return 0;
    return rows[kDataRow][0];
}
