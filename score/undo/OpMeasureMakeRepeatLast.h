#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Sets or clears a measure's repeat-last flag (the measure repeats the one before it). The measure is named
// by its path: part, system, staff and measure.
class COpMeasureMakeRepeatLast : public CScoreAtomOperation {
public:
    COpMeasureMakeRepeatLast(CMeasure* measure, bool on);
    COpMeasureMakeRepeatLast(const Path& path, bool oldOn, bool newOn);

    // CMeasure::SetRepeatLast with the new flag; false when the path no longer resolves.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    bool m_oldOn;
    bool m_newOn;
};
