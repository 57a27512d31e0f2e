#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTrillChunkData;

// Stores the accidental byte of a trill (0 none, 0x08 natural, 0x20 flat, 0x80 sharp), nothing else.
class COpTrillChangeAccdt : public CValueChangeOperation<CLongChunkOperation, COpTrillChangeAccdt, int32_t> {
public:
    // From the live trill; the old value is its accidental.
    COpTrillChangeAccdt(CTrillChunkData* trill, int32_t accidental);
    // From stored values (the inverse).
    COpTrillChangeAccdt(const Path& path, int32_t oldValue, int32_t newValue);

    // False when the trill is not found.
    bool Execute() override;
};
