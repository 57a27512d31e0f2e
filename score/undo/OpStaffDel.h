#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CStaff;

// Deletes an emptied staff (row) from its part's grid. The path names the part and the staff; its row index
// and ossia kind are kept so that the inverse re-creates the row where it was.
class COpStaffDel : public CScoreAtomOperation {
public:
    explicit COpStaffDel(CStaff* staff);
    COpStaffDel(const Path& path, int32_t index, int32_t ossiaKind);

    // CSystemManager::RemoveStaff; false when the path no longer resolves.
    bool Execute() override;
    // COpStaffIns with the part, the index, the staff id and the ossia kind.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_index;
    int32_t m_ossiaKind;
};
