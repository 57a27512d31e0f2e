#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/LongChunkOperation.h"

// Deletes the data object of a spanning symbol (and with it its pieces). It keeps the staff, id, tag and
// type, so that its inverse re-creates an empty data object with the same id; the deleting code records the
// markers' deletion and the symbol's values first as operations of their own.
class COpLongChunkDel : public CLongChunkOperation {
public:
    // From the live data object.
    explicit COpLongChunkDel(CLongChunkData* data);
    // From stored values (the inverse of a creation).
    COpLongChunkDel(const Path& path, uint32_t tag, int32_t type);

    // DeleteLongChunkData; false when the data object is not found.
    bool Execute() override;
    // COpLongChunkCreate of the same tag, id and type, at the place in its staff's list it was deleted from.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetDataTag() const { return m_tag; }
    int32_t GetType() const { return m_type; }

private:
    uint32_t m_tag;
    int32_t m_type;
    // The data object's place in its staff's list when it was deleted; -1 before.
    int m_index = -1;
};

// Takes the data object out of its staff's list and destroys it with its pieces. False when no staff holds
// it.
bool DeleteLongChunkData(CLongChunkData* data);
