#pragma once

#include <memory>

#include "score/undo/LongChunkOperation.h"

class CStaff;

// Moves the data object of a spanning symbol from its staff's list into another staff's list. The own path
// names the source staff and the symbol; the second path names the destination staff.
class COpLongChunkChangeStaff : public CLongChunkOperation {
public:
    // From the live objects.
    COpLongChunkChangeStaff(CLongChunkData* data, CStaff* destination);
    // From stored values (the inverse): the source path with the symbol's id, the destination path.
    COpLongChunkChangeStaff(const Path& source, const Path& destination);

    // Takes the symbol out of the source staff and gives it to the destination staff, then rebuilds its
    // pieces. False when either path fails or the source staff does not hold the symbol.
    bool Execute() override;
    // The same move back: the destination path with the symbol's id, the source path.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    Path m_destination;
};
