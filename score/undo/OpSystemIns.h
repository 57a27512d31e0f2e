#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CPart;

// Inserts an empty system (bar column) with a given id at a column index of a part's grid, with a new single
// barline of a given id on the side the flag names (CSystemManager::CreateSystem). The path names the part.
class COpSystemIns : public CScoreAtomOperation {
public:
    COpSystemIns(CPart* part, int32_t systemId, int32_t barlineId, int32_t index, bool newBarlineOnLeft);
    // From stored values: the part entry of the path is used. With restoresSide the barline goes back
    // exactly on the side the flag names, also at column 0 (CSystemManager::RestoreSystem): the inverse of
    // a deleted column, whose remaining barline must take its old side again; otherBarlineId is then the id
    // of the other barline of a column restored into an empty grid.
    COpSystemIns(const Path& path, int32_t systemId, int32_t barlineId, int32_t index, bool newBarlineOnLeft,
                 bool restoresSide = false, int32_t otherBarlineId = 0);

    // CreateSystemInPart (RestoreSystem when the side is restored); false when the part is not found or
    // holds a system with the id already.
    bool Execute() override;
    // COpSystemDel of the system, dropping the barline that the insertion created.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_systemId;
    int32_t m_barlineId;
    int32_t m_index;
    bool m_newBarlineOnLeft;
    bool m_restoresSide = false;
    // The other barline of a column that is alone in its grid (0 otherwise), so that undo and redo keep it.
    int32_t m_otherBarlineId = 0;
    // The side the new barline took: the left one also at column 0, where there is no column to share it.
    bool m_createdOnLeft;
};

// CSystemManager::CreateSystem of the part's grid with the four values. False without a grid.
bool CreateSystemInPart(CPart* part, int32_t systemId, int32_t barlineId, int32_t index,
                        bool newBarlineOnLeft);
