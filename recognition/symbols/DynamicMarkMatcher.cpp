#include "recognition/symbols/DynamicMarkMatcher.h"

CDynamicMarkMatcher::CDynamicMarkMatcher(CLocPageHub& hub, CRleImage&, const CStaveLineModel*,
                                         const TStaveTable&)
    : m_hub(hub) {}

bool CDynamicMarkMatcher::Test(TBox&, int) {
    return false;
}
