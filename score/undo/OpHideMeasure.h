#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Hides or shows a measure (its visible flag is the negation of the hidden flag kept here). The measure is
// named by its path: part, system, staff and measure.
class COpHideMeasure : public CScoreAtomOperation {
public:
    // From the live measure: the old value is the measure's current one.
    COpHideMeasure(CMeasure* measure, bool hidden);
    // From stored values (the inverse).
    COpHideMeasure(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the path no longer resolves.
    bool Execute() override;
    // The same change with the values exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    bool GetOldHidden() const { return m_oldHidden; }
    bool GetNewHidden() const { return m_newHidden; }

private:
    bool m_oldHidden;
    bool m_newHidden;
};

// The plain setter: the measure's visible flag := not hidden. True (false without a measure).
bool SetMeasureHidden(CMeasure* measure, bool hidden);
