#include "score/undo/OpLongChunkAssociate.h"

#include "score/model/DurationChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkDeassociate.h"

COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* data, CDurationChunk* chunk) {
    SetPathFromVoiceChunk(chunk);
    SetPathFromStaff(data ? data->GetStaff() : nullptr, m_dataPath);
    m_dataPath.ids[PathChunk] = data ? data->GetId() : 0;
}

COpLongChunkAssociate::COpLongChunkAssociate(const Path& chunkPath, const Path& dataPath) {
    SetDepth(2);
    OwnPath().ids = chunkPath.ids;
    m_dataPath.ids = dataPath.ids;
}

CLongChunkData* COpLongChunkAssociate::ResolveData() {
    // The data path ends at the staff: the symbol is looked up in the staff's list by the id it carries.
    if (m_dataPath.ids[PathStaff] == 0 || !ResolvePath(GetScore(), m_dataPath))
        return nullptr;
    auto* staff = dynamic_cast<CStaff*>(m_dataPath.objects[PathStaff]);
    return staff ? staff->FindLongChunkData(m_dataPath.ids[PathChunk]) : nullptr;
}

bool COpLongChunkAssociate::Execute() {
    if (!EnsureResolved())
        return false;
    return AssociateLongChunk(ResolveData(), GetTargetVoiceChunk());
}

std::unique_ptr<COperation> COpLongChunkAssociate::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkDeassociate>(GetPath(), m_dataPath);
    inverse->SetScore(GetScore());
    return inverse;
}

bool AssociateLongChunk(CLongChunkData* data, CDurationChunk* chunk) {
    if (!data || !chunk)
        return false;
    if (auto* beam = dynamic_cast<CBeamChunkData*>(data))
        return beam->AddStem(chunk);
    return false;
}

bool DeassociateLongChunk(CLongChunkData* data, CDurationChunk* chunk) {
    if (!data || !chunk)
        return false;
    if (auto* beam = dynamic_cast<CBeamChunkData*>(data)) {
        beam->RemoveStem(chunk);
        return true;
    }
    return false;
}
