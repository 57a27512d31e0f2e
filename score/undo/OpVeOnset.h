#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Sets the time an insertion asked a vertical event to start at (-1 for none), which the measure's timing
// keeps as the event's earliest onset. Recorded, undo gives back the event's earlier asked time and redo the
// new one, so both find the event where the insertions put it.
class COpVeOnset : public CValueChangeOperation<CVerticalEventOperation, COpVeOnset> {
public:
    // From the live event: the old value is its asked time now.
    COpVeOnset(CVerticalEventChunk* event, int32_t onset);
    // From stored values (the inverse).
    COpVeOnset(const Path& path, int32_t oldOnset, int32_t newOnset);

    // Stores the new asked time and retimes the measure; false when the event is not found.
    bool Execute() override;
};
