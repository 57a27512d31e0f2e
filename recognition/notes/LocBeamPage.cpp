#include "recognition/notes/LocBeamPage.h"

#include <algorithm>

#include "recognition/engine/LocExc.h"

void CLocBeamPage::Reset() {
    stemCount = 0;
    tracedCount = 0;
    stems.fill(TLocBeamStemRef{});
}

int CLocBeamPage::AddStem(int stave, int stem, int end) {
    if (stemCount >= kMaxStems)
        return -1;
    stems[size_t(stemCount)] = TLocBeamStemRef{stave, stem, end};
    return stemCount++;
}

void CLocBeamPage::RemoveStemAt(int i) {
    if (i < 0 || i >= stemCount)
        throw CLocExc_BadNumStem(i);
    std::copy(stems.begin() + i + 1, stems.begin() + stemCount, stems.begin() + i);
    --stemCount;
    stems[size_t(stemCount)] = TLocBeamStemRef{};
}

bool CLocBeamPage::ContainsStem(int stave, int stem) const {
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    return std::any_of(stems.begin(), stems.begin() + count,
                       [&](const TLocBeamStemRef& ref) { return ref.stave == stave && ref.stem == stem; });
}
