#include "recognition/notes/LocArpeggioTable.h"

int CLocArpeggioTable::AddBox(int, int, int, int, int) {
    return 0;
}

int CLocArpeggioTable::FileArpeggios(CRecogPageResult&, int) {
    return 1;
}

void CLocArpeggioTable::Reset() {
    m_count = 0;
    m_boxes.fill(TShortRect{});
}

bool CLocArpeggioTable::Append(const TShortRect& box) {
    if (m_count < 0 || m_count >= kCapacity)
        return false;
    m_boxes[std::size_t(m_count++)] = box;
    return true;
}
