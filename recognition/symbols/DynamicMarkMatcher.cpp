#include "recognition/symbols/DynamicMarkMatcher.h"

CDynamicMarkMatcher::CDynamicMarkMatcher(CLocPageHub& hub, const CRleImage& rleImage,
                                         const CStaveLineModel* staveLineModel, const TStaveTable& staves,
                                         std::span<int16_t> buffer)
    : m_hub(hub), m_rleImage(rleImage), m_staveLineModel(staveLineModel), m_staves(staves), m_buffer(buffer),
      m_seen(nullptr, 0, {}) {}

CDynamicMarkMatcher::~CDynamicMarkMatcher() = default;

bool CDynamicMarkMatcher::Test(TBox&, int) {
    return false;
}

bool CDynamicMarkMatcher::FitBox(TPixelRect&, int) const {
    return false;
}

TMarkFeatures CDynamicMarkMatcher::ComputeFeatures(const TPixelRect&) const {
    return {};
}

TBox CDynamicMarkMatcher::PedalNetBox(const TBox& box) {
    return box;
}
