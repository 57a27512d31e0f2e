#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Hides or shows a chord, tablature chord or rest.
class COpHideDurationChunk : public CVerticalEventOperation {
public:
    // From the live chunk: the old value is its current one.
    COpHideDurationChunk(CDurationChunk* chunk, bool hidden);
    // From stored values (the inverse).
    COpHideDurationChunk(const Path& path, bool oldValue, bool newValue);

    // Applies the new value; false when the chunk is not found.
    bool Execute() override;
    // The same change with the values exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    bool GetOldValue() const { return m_oldValue; }
    bool GetNewValue() const { return m_newValue; }

private:
    bool m_oldValue;
    bool m_newValue;
};
