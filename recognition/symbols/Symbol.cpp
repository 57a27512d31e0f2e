/*
 * Gives the mark recognisers their common base: page data borrowed between bind and unbind, marks
 * kept in the inherited item list, and a distance for scoring features against references.
 */
#include "recognition/symbols/Symbol.h"

#include <cmath>

CSymbol::CSymbol(CLocPageHub* hub, int32_t toolId, const TReferences& references, int32_t limit)
    : CLocMgr(hub), m_toolId(toolId), m_references(references), m_limit(limit) {}

void CSymbol::Bind(const TStaveTable* staves, const CRleImage* rleImage, std::span<int16_t> buffer) {
    m_staves = staves;
    m_rleImage = rleImage;
    m_buffer = buffer;
}

void CSymbol::Unbind() {
    Bind(nullptr, nullptr, {});
}

int CSymbol::Classify(const TPixelRect&, int, const TMarkFeatures&) {
    return -1;
}

void CSymbol::AddBox(int stave, const TPixelRect& rect) {
    AddItem(stave, rect, 0);
}

int CSymbol::FindOverlapping(TPixelRect& rect) const {
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetItem(i);
        // An item ending at column 10 meets a rect starting at 10.
        if (item.left <= rect.right && rect.left <= item.right && item.top <= rect.bottom &&
            rect.top <= item.bottom) {
            // Overwrites the caller's rectangle; without a hit it stays unchanged.
            rect = TPixelRect{item.left, item.top, item.right, item.bottom};
            return i;
        }
    }
    return -1;
}

double CSymbol::FeatureDistance(const TMarkFeatures& features, const TReferences& references) {
    double sum = 0;
    for (size_t k = 0; k < features.f.size(); ++k) {
        // Converting before subtracting keeps extreme int32 values from overflowing.
        const double d = double(features.f[k]) - double(references[k]);
        sum += d * d;
    }
    // Differences of 3 and 4, the rest zero, give 5; blackCount plays no part.
    return std::sqrt(sum);
}
