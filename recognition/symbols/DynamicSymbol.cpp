#include "recognition/symbols/DynamicSymbol.h"

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"

void CDynamicSymbol::ApplyAll(CRecogPageResult&, int) {}

int CDynamicSymbol::KindOfToolId(int32_t) {
    return -1;
}

int CDynamicSymbol::Spacing(int) const {
    return 0;
}

#define QUILLORA_DYNAMIC_STUB(Name)                                                                          \
    Name::Name(CLocPageHub* hub) : CDynamicSymbol(hub, 0, {}, 20) {}                                         \
    int Name::Classify(const TPixelRect&, int, const TMarkFeatures&) {                                       \
        return -1;                                                                                           \
    }

QUILLORA_DYNAMIC_STUB(CDynamicPP)
QUILLORA_DYNAMIC_STUB(CDynamicP)
QUILLORA_DYNAMIC_STUB(CDynamicMP)
QUILLORA_DYNAMIC_STUB(CDynamicFP)
QUILLORA_DYNAMIC_STUB(CDynamicMF)
QUILLORA_DYNAMIC_STUB(CDynamicF)
QUILLORA_DYNAMIC_STUB(CDynamicFF)
QUILLORA_DYNAMIC_STUB(CDynamicSF)
QUILLORA_DYNAMIC_STUB(CDynamicSFZ)
