/*
 * Deletes a spanning symbol from its staff and keeps what is needed to create an empty one again:
 * path, tag, type and place in the list.
 */
#include "score/undo/OpLongChunkDel.h"

#include "score/spanning/LongChunkData.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkCreate.h"

// Tag and type are copied now, since the object is gone once Execute has run.
COpLongChunkDel::COpLongChunkDel(CLongChunkData* data)
    : m_tag(data ? data->GetTag() : 0), m_type(data ? data->GetType() : 0) {
    SetPathFromLongChunkData(data, OwnPath());
}

COpLongChunkDel::COpLongChunkDel(const Path& path, uint32_t tag, int32_t type) : m_tag(tag), m_type(type) {
    OwnPath().ids = path.ids;
}

bool COpLongChunkDel::Execute() {
    CLongChunkData* data = ResolveLongChunkData();
    if (!data)
        return false;
    // Undoing the deletion puts the symbol back in its place, so the staff saves its symbols in their order.
    m_index = data->GetStaff() ? data->GetStaff()->IndexOfLongChunkData(data) : -1;
    return DeleteLongChunkData(data);
}

// The index is the one recorded by Execute, so it is valid only after that has run.
std::unique_ptr<COperation> COpLongChunkDel::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkCreate>(GetPath(), m_tag, m_type, m_index);
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteLongChunkData(CLongChunkData* data) {
    return data && data->DeleteFromStaff(nullptr);
}
