#include "score/model/RecogRect.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

void tagRecogRect::Write(CZudWriter& writer) const {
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
    page = int16_t(reader.ReadU16());
    if (page == -1)
        return;
    left = reader.ReadI32();
    right = reader.ReadI32();
    top = reader.ReadI32();
    bottom = reader.ReadI32();
}
