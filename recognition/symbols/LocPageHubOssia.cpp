#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocPageHub.h"

bool CLocPageHub::FindOssiaStave(const TShortRect&, int, int&, TStaveTable&, std::span<int16_t>) const {
    return false;
}
