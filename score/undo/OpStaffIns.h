#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CPart;

// Inserts an empty staff (row) with a given id and ossia kind at a row index of a part's grid. The path names
// the part.
class COpStaffIns : public CScoreAtomOperation {
public:
    COpStaffIns(CPart* part, int32_t index, int32_t staffId, int32_t ossiaKind);
    // From stored values: the part entry of the path is used.
    COpStaffIns(const Path& path, int32_t index, int32_t staffId, int32_t ossiaKind);

    // CSystemManager::CreateStaff; false when the part is not found or has a staff with the id already.
    bool Execute() override;
    // COpStaffDel of the staff.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_index;
    int32_t m_staffId;
    int32_t m_ossiaKind;
};
