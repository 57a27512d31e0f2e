#include "score/undo/LongChunkOperation.h"

#include "score/spanning/LongChunkData.h"
#include "score/structure/Staff.h"

void CLongChunkOperation::SetPathFromLongChunkData(CLongChunkData* data, Path& path) {
    SetPathFromStaff(data ? data->GetStaff() : nullptr, path);
    path.ids[PathChunk] = data ? data->GetId() : 0;
    path.objects[PathChunk] = data;
}

CLongChunkData* CLongChunkOperation::ResolveLongChunkData() {
    if (!EnsureResolved())
        return nullptr;
    CStaff* staff = GetTargetStaff();
    return staff ? staff->FindLongChunkData(GetPath().ids[PathChunk]) : nullptr;
}

CLongChunkData* CLongChunkOperation::FindLongChunkData(Path& path) const {
    if (path.ids[PathStaff] == 0 || !ResolvePath(GetScore(), path))
        return nullptr;
    auto* staff = dynamic_cast<CStaff*>(path.objects[PathStaff]);
    return staff ? staff->FindLongChunkData(path.ids[PathChunk]) : nullptr;
}
