#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Sets the onset of a vertical event. Insertions at a time give a new event the time asked for after the
// insertion's own retiming; recorded, a redo gives it that time again instead of the retimed one.
class COpVeOnset : public CValueChangeOperation<CVerticalEventOperation, COpVeOnset> {
public:
    // From the live event: the old onset is its current one.
    COpVeOnset(CVerticalEventChunk* event, int32_t onset);
    // From stored values (the inverse).
    COpVeOnset(const Path& path, int32_t oldOnset, int32_t newOnset);

    // Stores the new onset; false when the event is not found.
    bool Execute() override;
};
