#pragma once

#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Sets or clears the grace flag of a vertical event.
class COpVeGrace : public CVerticalEventOperation {
public:
    // From the live event: the old flag is its current one.
    COpVeGrace(CVerticalEventChunk* event, bool grace);
    // From stored values (the inverse).
    COpVeGrace(const Path& path, bool oldGrace, bool newGrace);

    // Stores the new flag; false when the event is not found.
    bool Execute() override;
    // The same change with the flags exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    bool GetOldValue() const { return m_oldGrace; }
    bool GetNewValue() const { return m_newGrace; }

private:
    bool m_oldGrace;
    bool m_newGrace;
};
