#include "recognition/symbols/Tuplet.h"

void CTuplet::SetLeftHalf(const TPixelRect& half) {
    m_leftHalf = half;
}

void CTuplet::SetRightHalf(const TPixelRect& half) {
    m_rightHalf = half;
}

bool CTuplet::Overlaps(const TPixelRect&) const {
    return false;
}

bool CTuplet::IsNear(const TPixelRect&) const {
    return false;
}

bool CTuplet::NumberCovers(const TPixelRect&) const {
    return false;
}

TPixelRect CTuplet::GetNumberGap(int) const {
    return {};
}

void CTuplet::SetStave(int stave, int) {
    m_stave = stave;
}

void CTuplet::Apply(CRecogPageResult&, int, int) {}
