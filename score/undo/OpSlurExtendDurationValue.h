#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CSlurChunkData;

// Sets the playback extension of a slur (CSlurChunkData::SetExtend). The value is the extension byte: bits
// 0..6 the percentage, bit 7 set when the extension is switched off.
class COpSlurExtendDurationValue
    : public CValueChangeOperation<CLongChunkOperation, COpSlurExtendDurationValue, uint8_t> {
public:
    // From the live slur; the old value and on-flag are its current ones.
    COpSlurExtendDurationValue(CSlurChunkData* slur, int32_t value, bool on);
    // From stored extension bytes (the inverse).
    COpSlurExtendDurationValue(const Path& path, uint8_t oldByte, uint8_t newByte);

    // False when the slur is not found.
    bool Execute() override;
};
