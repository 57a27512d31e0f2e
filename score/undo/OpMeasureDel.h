#pragma once

#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Deletes an emptied measure from its cell. The path names the part, system, staff and measure; the inverse
// creates a bare measure with the same id in the same cell (the deleting code records the measure's contents
// and values before, so that undoing puts them back into it).
class COpMeasureDel : public CScoreAtomOperation {
public:
    explicit COpMeasureDel(CMeasure* measure);
    explicit COpMeasureDel(const Path& path);

    // DeleteMeasure; false when the path no longer resolves.
    bool Execute() override;
    // COpMeasureCreate of the cell with the measure id.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// Takes the measure out of its system and destroys it (CMeasure::DetachFromGrid without a collecting list).
// False without a measure.
bool DeleteMeasure(CMeasure* measure);
