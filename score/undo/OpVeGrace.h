#pragma once

#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Sets or clears the grace flag of a vertical event.
class COpVeGrace : public CValueChangeOperation<CVerticalEventOperation, COpVeGrace, bool> {
public:
    // From the live event: the old flag is its current one.
    COpVeGrace(CVerticalEventChunk* event, bool grace);
    // From stored values (the inverse).
    COpVeGrace(const Path& path, bool oldGrace, bool newGrace);

    // Stores the new flag; false when the event is not found.
    bool Execute() override;
};
