#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;
class CStaff;
class CSystem;

// Creates an empty measure with a given id in the cell of a staff and a system. The path names the part, the
// system and the staff; the measure id is kept beside it.
class COpMeasureCreate : public CScoreAtomOperation {
public:
    COpMeasureCreate(CStaff* staff, CSystem* system, int32_t measureId);
    // From stored values: the part, system and staff entries of the path are used.
    COpMeasureCreate(const Path& path, int32_t measureId);

    // CreateMeasure; false when the path no longer resolves or the cell is taken.
    bool Execute() override;
    // COpMeasureDel of the measure.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetMeasureId() const { return m_measureId; }

private:
    int32_t m_measureId;
};

// Creates a measure with the id and places it in the cell (CMeasure::SetSystemAndStaff: hidden, continuing
// the key and clef of the measure before it). False when the staff or system is missing or the cell already
// holds a measure, which is left as it is.
bool CreateMeasure(CStaff* staff, CSystem* system, int32_t id);
