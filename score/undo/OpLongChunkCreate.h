#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/LongChunkOperation.h"

class CStaff;

// Creates the empty data object of a spanning symbol of a tag and type with a given id in a staff's list of
// spanning symbols. The path names the staff and carries the new id in the chunk entry.
class COpLongChunkCreate : public CLongChunkOperation {
public:
    // From the live staff.
    COpLongChunkCreate(CStaff* staff, uint32_t tag, int32_t id, int32_t type);
    // From stored values (the inverse of a deletion): index is the place in the staff's list the data object
    // returns to, -1 for the end.
    COpLongChunkCreate(const Path& path, uint32_t tag, int32_t type, int index = -1);

    // CreateLongChunkData; false when the staff is not found, already holds a data object of the id, or the
    // tag names no spanning symbol.
    bool Execute() override;
    // COpLongChunkDel of the same data object.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetDataTag() const { return m_tag; }
    int32_t GetType() const { return m_type; }

private:
    uint32_t m_tag;
    int32_t m_type;
    int m_index = -1;
};

// Creates the data object of the tag with that id (the kinds that have a type receive it) and enters it into
// the staff's list, which owns it from then on. False, with nothing created, for a null staff or a tag that
// names no spanning symbol of the model.
bool CreateLongChunkData(CStaff* staff, uint32_t tag, int32_t id, int32_t type);
