#include "recognition/symbols/SymbolFeatureExtractor.h"

CSymbolFeatureExtractor::CSymbolFeatureExtractor(CLocPageHub& hub, CRleImage& rleImage,
                                                 const CStaveLineModel* staveLineModel,
                                                 const TStaveTable& staves, std::span<int16_t> projection)
    : m_hub(hub), m_rleImage(rleImage), m_staveLineModel(staveLineModel), m_staves(staves),
      m_projection(projection) {}

bool CSymbolFeatureExtractor::FindHeads(const TBox&, int, int& kind, int& aux, const CLocStaveParams&) {
    kind = 0;
    aux = 0;
    m_heads.clear();
    return false;
}

void CSymbolFeatureExtractor::AddHead(const TPixelRect& box, int position) {
    if (int(m_heads.size()) < kMaxHeads)
        m_heads.push_back({box, position});
}
