/*
 * Stores a recognition rectangle compactly, leaving out the coordinates when there is no page.
 */
#include "score/model/RecogRect.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

void tagRecogRect::Write(CZudWriter& writer) const {
    // Page 40000, for example, exceeds 32767 and is stored as -1, which takes two bytes in all.
    const bool fits = page >= INT16_MIN && page <= INT16_MAX;
    const int32_t stored = fits ? page : -1;
    writer.WriteU16(uint16_t(int16_t(stored)));
    if (stored == -1)
        return;
    writer.WriteI32(left);
    writer.WriteI32(right);
    writer.WriteI32(top);
    writer.WriteI32(bottom);
}

void tagRecogRect::Read(CZudReader& reader) {
    uint16_t stored = 0;
    if (!reader.ReadField(stored))
        return;
    page = int16_t(stored);
    if (page == -1)
        return;
    reader.ReadField(left);
    reader.ReadField(right);
    reader.ReadField(top);
    reader.ReadField(bottom);
}
