#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasure;

// Sets or clears a measure's repeat-last flag (the measure repeats the one before it). The measure is named
// by its path: part, system, staff and measure.
class COpMeasureMakeRepeatLast
    : public CValueChangeOperation<CScoreAtomOperation, COpMeasureMakeRepeatLast, bool> {
public:
    COpMeasureMakeRepeatLast(CMeasure* measure, bool on);
    COpMeasureMakeRepeatLast(const Path& path, bool oldOn, bool newOn);

    // CMeasure::SetRepeatLast with the new flag; false when the path no longer resolves.
    bool Execute() override;
};
