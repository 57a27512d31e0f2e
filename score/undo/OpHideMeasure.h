#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasure;

// Hides or shows a measure (its visible flag is the negation of the hidden flag kept here). The measure is
// named by its path: part, system, staff and measure.
class COpHideMeasure : public CValueChangeOperation<CScoreAtomOperation, COpHideMeasure, bool> {
public:
    // From the live measure: the old value is the measure's current one.
    COpHideMeasure(CMeasure* measure, bool hidden);
    // From stored values (the inverse).
    COpHideMeasure(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the path no longer resolves.
    bool Execute() override;

    bool GetOldHidden() const { return GetOldValue(); }
    bool GetNewHidden() const { return GetNewValue(); }
};

// The plain setter: the measure's visible flag := not hidden. True (false without a measure).
bool SetMeasureHidden(CMeasure* measure, bool hidden);
