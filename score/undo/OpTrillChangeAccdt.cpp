/*
 * Holds a trill's accidental before and after an edit and writes the new one to the trill the path
 * leads to.
 */
#include "score/undo/OpTrillChangeAccdt.h"

#include "score/spanning/TrillChunkData.h"

COpTrillChangeAccdt::COpTrillChangeAccdt(CTrillChunkData* trill, int32_t accidental)
    : CValueChangeOperation(trill ? trill->GetExtraFlag() : 0, accidental) {
    SetPathFromLongChunkData(trill, OwnPath());
}

COpTrillChangeAccdt::COpTrillChangeAccdt(const Path& path, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    OwnPath().ids = path.ids;
}

bool COpTrillChangeAccdt::Execute() {
    auto* trill = dynamic_cast<CTrillChunkData*>(ResolveLongChunkData());
    if (!trill)
        return false;
    // Only the low eight bits are stored: 0x80 stays 0x80, while 0x120 would become 0x20.
    trill->SetAccidental(uint8_t(GetNewValue()));
    return true;
}
