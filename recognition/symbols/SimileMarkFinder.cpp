#include "recognition/symbols/SimileMarkFinder.h"

void CSimileMarkFinder::Init() {
    m_box = TBox{};
    m_weak = false;
}

void CSimileMarkFinder::SetUp(const PageImage* pageImage, const CRleImage* rleImage,
                              const TStaveTable* staves, const CStaveLineModel* staveLineModel) {
    m_pageImage = pageImage;
    m_rleImage = rleImage;
    m_staves = staves;
    m_staveLineModel = staveLineModel;
}

bool CSimileMarkFinder::Test(int, const TBox&) {
    return false;
}
