#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CScore;

// Inserts a part with a one-staff, one-system grid at an index of the score. The six ids (part, staff,
// system, measure, left and right barline) travel in the path entries as values and are never resolved, so
// undo and redo rebuild the part under the same ids. Works on the score the transaction hands it.
class COpPartIns : public CScoreAtomOperation {
public:
    COpPartIns(CScore* score, int32_t index, int32_t partId, int32_t staffId, int32_t systemId,
               int32_t measureId, int32_t leftBarlineId, int32_t rightBarlineId);

    // CScore::InsertPart; false without a score or when a part with that id exists already.
    bool Execute() override;
    // COpPartDel with the same index and ids.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetPartId() const { return m_ids[0]; }

private:
    int32_t m_index;
    // Part, staff, system, measure, left barline, right barline.
    int32_t m_ids[6];
};

// Deletes the part at an index of the score (CScore::RemovePartAt). It keeps the ids of the skeleton its
// inverse rebuilds.
class COpPartDel : public CScoreAtomOperation {
public:
    COpPartDel(CScore* score, int32_t index, int32_t partId, int32_t staffId, int32_t systemId,
               int32_t measureId, int32_t leftBarlineId, int32_t rightBarlineId);

    // Removes the part at the index; false without a score, or when the part there is not the one named.
    bool Execute() override;
    // COpPartIns with the same index and ids.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetPartId() const { return m_ids[0]; }

private:
    int32_t m_index;
    int32_t m_ids[6];
};

// The direct form of COpPartIns: CScore::InsertPart; true.
bool InsertScorePart(CScore* score, int32_t index, int32_t partId, int32_t staffId, int32_t systemId,
                     int32_t measureId, int32_t leftBarlineId, int32_t rightBarlineId);
