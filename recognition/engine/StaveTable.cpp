#include "recognition/engine/StaveTable.h"

#include <algorithm>

TStave& TStaveTable::Current() {
    return staves[size_t(std::clamp(currentStave, 0, kCapacity - 1))];
}

const TStave& TStaveTable::Current() const {
    return staves[size_t(std::clamp(currentStave, 0, kCapacity - 1))];
}

int CStaveLineModel::GetLinesAt(TStaveLines& lines) const {
    if (m_table == nullptr || *m_table == nullptr)
        return 0;
    return InterpolateStaveLines(lines, (*m_table)->Current());
}
