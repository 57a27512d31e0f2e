#include "recognition/classifiers/OctaveLineFinder.h"

CBitMask::CBitMask(int width, int height) : m_width(width), m_height(height), m_stride((width + 7) / 8 * 8) {}

void CBitMask::SetSpan(int, int, int) {}

bool CBitMask::Get(int, int) const {
    return false;
}

void CBitMask::Clear(int, int) {}

COctaveLineFinder::COctaveLineFinder(CRleImage* image, CLocPageHub* hub) : m_hub(hub), m_image(image) {}

COctaveLineFinder::~COctaveLineFinder() = default;

void COctaveLineFinder::FindOctaveLines(const TStaveTable&, CProgressDlg*) {}

bool COctaveLineFinder::IntersectsAny(const TPixelRect&) const {
    return false;
}

void COctaveLineFinder::Apply(CRecogPageResult&, int) {}

void COctaveLineFinder::Reset() {}

void COctaveLineFinder::SearchBand(int, int, int, int) {}

void COctaveLineFinder::FindComponents(int, int, int, int) {}

void COctaveLineFinder::GroupChains() {}

void COctaveLineFinder::ReadChains() {}

int COctaveLineFinder::DecideHook(const std::vector<TPixelRect>&) {
    return 0;
}

void COctaveLineFinder::FilterByStaves() {}

void COctaveLineFinder::SelectStave(int) {}

std::vector<COctaveLineFinder::TReadChar> COctaveLineFinder::ReadText(const TPixelRect&) const {
    return {};
}
