#include "score/undo/OpLongChunkChangeStaff.h"

#include "score/spanning/LongChunkData.h"
#include "score/structure/Staff.h"

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* data, CStaff* staff) {
    SetPathFromLongChunkData(data, OwnPath());
    SetPathFromStaff(staff, m_staffPath);
}

COpLongChunkChangeStaff::COpLongChunkChangeStaff(const Path& dataPath, const Path& staffPath) {
    OwnPath().ids = dataPath.ids;
    m_staffPath.ids = staffPath.ids;
}

bool COpLongChunkChangeStaff::Execute() {
    CLongChunkData* data = ResolveLongChunkData();
    if (!data || m_staffPath.ids[PathStaff] == 0 || !ResolvePath(GetScore(), m_staffPath))
        return false;
    auto* staff = dynamic_cast<CStaff*>(m_staffPath.objects[PathStaff]);
    return staff && data->SetStaff(staff);
}

std::unique_ptr<COperation> COpLongChunkChangeStaff::CreateInverse() const {
    // The data object now stands in the target staff under the same id; the former staff is the new target.
    Path moved;
    moved.ids = m_staffPath.ids;
    moved.ids[PathChunk] = GetPath().ids[PathChunk];
    Path former;
    former.ids = GetPath().ids;
    former.ids[PathChunk] = 0;
    auto inverse = std::make_unique<COpLongChunkChangeStaff>(moved, former);
    inverse->SetScore(GetScore());
    return inverse;
}
