// The long-symbol localiser's frame: the stave geometry, the band scan with its dispatch of segments, the
// hand-over to the page result and the page's reset.
#include "recognition/symbols/LocLongLocalizer.h"

#include <algorithm>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextRecognizer.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/Ending.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/Tuplet.h"

TLongStaveGeometry TLongStaveGeometry::Of(const CLocStaveParams& params) {
    TLongStaveGeometry g;
    const TStave* stave = params.GetStave();
    if (stave == nullptr || stave->sectionCount < 2)
        return g;
    params.GetStaveOrigin(g.x0, g.y0);
    g.x1 = stave->rightEnd;
    g.slope = params.GetSlope();
    g.H = params.GetStaveHeight();
    g.S = stave->spacing;
    g.T = stave->lineBandLevel;
    g.L = std::clamp<int>(stave->FirstSection().lineCount, 1, TStaveLines::kMaxLines);
    g.W = params.GetFirstHeadMean();
    g.B = params.GetWeightedSize();
    if (const TPageBitmap* page = params.GetPage()) {
        g.pageWidth = page->width;
        g.pageHeight = page->height;
    }
    return g;
}

CLocLongLocalizer::CLocLongLocalizer(CRleImage* image, CLocPageHub* hub) : m_image(image), m_hub(hub) {
    m_params.Clear();
}

CLocLongLocalizer::~CLocLongLocalizer() {
    Reset();
}

void CLocLongLocalizer::Reset() {
    m_arcs.clear();
    m_tuplets.clear();
    m_endings.clear();
}

void CLocLongLocalizer::SelectStave(int i) {
    m_staveIndex = i;
    m_params = m_hub->GetOrCreateStave(i).GetParams();
    m_stave = m_params.GetStave();
    m_geometry = TLongStaveGeometry::Of(m_params);
}

TLongStaveGeometry CLocLongLocalizer::GeometryOfStave(int i) const {
    return TLongStaveGeometry::Of(m_hub->GetOrCreateStave(i).GetParams());
}

std::vector<CLocLongLocalizer::TReadChar> CLocLongLocalizer::ReadText(const TPixelRect& box) const {
    std::vector<TReadChar> read;
    const PageImage* page = m_hub->GetPageImage();
    if (page == nullptr || box.IsEmpty())
        return read;
    CTextRecognizer recognizer(m_hub->GetClassifier(), 0);
    recognizer.Run(page, box.left, box.top, box.right, box.bottom);
    for (const tagOcrChar& c : recognizer.GetCharList())
        read.push_back(TReadChar{c.text, c.GetRect()});
    return read;
}

void CLocLongLocalizer::Localize(const TStaveTable&, const void* passThrough) {
    m_passThrough = passThrough;
}

void CLocLongLocalizer::GetSearchBand(int, int& upper, int& lower) const {
    upper = lower = 0;
}

void CLocLongLocalizer::ScanStaveBand(int, int, int, int) {}

void CLocLongLocalizer::ClassifySegment(const TArcSegment&, bool) {}

void CLocLongLocalizer::ApplyToPage(CRecogPageResult&, int) {}

const CTuplet* CLocLongLocalizer::FindTupletAtBox(const TPixelRect&) const {
    return nullptr;
}

void CLocLongLocalizer::RemoveBeamTupletAtBox(const TPixelRect&) {}
