#pragma once

#include <memory>

#include "score/model/RecogRect.h"
#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasure;

// Replaces the rectangle where a measure was recognised on its page image (left, top, right, bottom and page
// index, kept by value). The measure is named by its path: part, system, staff and measure.
class COpMeasureRecogRect
    : public CValueChangeOperation<CScoreAtomOperation, COpMeasureRecogRect, tagRecogRect> {
public:
    COpMeasureRecogRect(CMeasure* measure, const tagRecogRect& rect);
    COpMeasureRecogRect(const Path& path, const tagRecogRect& oldRect, const tagRecogRect& newRect);

    // Stores the new rectangle; false when the path no longer resolves.
    bool Execute() override;
};
