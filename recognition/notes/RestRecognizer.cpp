#include "recognition/notes/RestRecognizer.h"

#include "recognition/engine/PixelRect.h"

CRestRecognizer::CRestRecognizer(CLocPageHub& hub, CRleImage& rleImage, const TStaveTable& staves,
                                 std::span<int16_t> scratch)
    : m_hub(hub), m_rleImage(rleImage), m_staves(staves), m_scratch(scratch) {}

bool CRestRecognizer::Recognize(TPixelRect&, int, int& code, int& confidence) {
    code = 0;
    confidence = 0;
    return false;
}

sagacor::SymbolData CRestRecognizer::ConfirmWithRestsNet(const TBox&, const CLocStave&, int& code) {
    code = 0;
    return {};
}
