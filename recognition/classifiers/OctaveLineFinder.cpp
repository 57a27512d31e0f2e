#include "recognition/classifiers/OctaveLineFinder.h"

void COctaveLineFinder::FindOctaveLines(const TStaveTable&, CProgressDlg*) {}

bool COctaveLineFinder::IntersectsAny(const TPixelRect&) const {
    return false;
}

void COctaveLineFinder::Apply(CRecogPageResult&, int) {}

void COctaveLineFinder::Reset() {}
