#pragma once

#include <memory>

#include "score/undo/LongChunkOperation.h"

class CStaff;

// Moves the data object of a spanning symbol into another staff's list of spanning symbols (its pieces stay
// in their measures). The own path names the data object in its present staff; a second path names the
// target staff.
class COpLongChunkChangeStaff : public CLongChunkOperation {
public:
    COpLongChunkChangeStaff(CLongChunkData* data, CStaff* staff);
    // From stored paths (the inverse).
    COpLongChunkChangeStaff(const Path& dataPath, const Path& staffPath);

    // CLongChunkData::SetStaff; false when the data object or the target staff is not found.
    bool Execute() override;
    // The move back: the data object in the target staff, the former staff as the target.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    Path m_staffPath;
};
