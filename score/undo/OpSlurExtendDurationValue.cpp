/*
 * Changes a slur's playback extension, with percentage and on-flag packed into one byte so that a
 * single old and new value describe the whole state.
 */
#include "score/undo/OpSlurExtendDurationValue.h"

#include "score/spanning/SlurChunkData.h"

COpSlurExtendDurationValue::COpSlurExtendDurationValue(CSlurChunkData* slur, int32_t value, bool on)
    : CValueChangeOperation(slur ? slur->GetExtendByte() : uint8_t(0),
                            CSlurChunkData::MakeExtendByte(value, on)) {
    SetPathFromLongChunkData(slur, OwnPath());
}

COpSlurExtendDurationValue::COpSlurExtendDurationValue(const Path& path, uint8_t oldByte, uint8_t newByte)
    : CValueChangeOperation(oldByte, newByte) {
    OwnPath().ids = path.ids;
}

bool COpSlurExtendDurationValue::Execute() {
    auto* slur = dynamic_cast<CSlurChunkData*>(ResolveLongChunkData());
    if (!slur)
        return false;
    const uint8_t byte = GetNewValue();
    // The top bit means off, so the test is inverted: byte 50 gives 50 and on, byte 178 (128 + 50)
    // gives 50 and off.
    slur->SetExtend(byte & CSlurChunkData::kExtendValueMask, (byte & CSlurChunkData::kExtendOff) == 0);
    return true;
}
