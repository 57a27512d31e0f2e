#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CSystem;

// Deletes an emptied system (bar column) from its part's grid. The side flag selects the barline that goes
// with it: set, its left barline goes and its right barline becomes the previous system's right barline;
// clear, its right barline goes and its left barline becomes the next system's left barline. The path names
// the part and the system; the id of the barline that goes and the column index are kept for the inverse,
// and for the only column of a grid, whose other barline goes with it, that barline's id too.
class COpSystemDel : public CScoreAtomOperation {
public:
    COpSystemDel(CSystem* system, bool dropLeftBarline);
    COpSystemDel(const Path& path, bool dropLeftBarline, int32_t barlineId, int32_t index,
                 int32_t otherBarlineId = 0);

    // DeleteSystem; false when the path no longer resolves.
    bool Execute() override;
    // COpSystemIns of the system at its column index, with a new barline of the kept id on the same side
    // (restored exactly, also at column 0).
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    bool m_dropLeftBarline;
    int32_t m_barlineId;
    int32_t m_index;
    int32_t m_otherBarlineId = 0;
};

// Takes the system out of its grid (CSystemManager::RemoveSystem with the flag, no collecting list) and
// destroys it with its measures. False without a system in a grid.
bool DeleteSystem(CSystem* system, bool dropLeftBarline);
