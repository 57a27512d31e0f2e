/*
 * Regroups the staves of a snapshot it doesn't own: every staff first loses its brace and
 * grand-staff bits, then one of the two kinds may mark them all as a single group.
 */
#include "ui/dialogs/BracketDlg.h"

#include "score/structure/StaffBracketing.h"

CBracketDlg::CBracketDlg(CStaffBracketing* snapshot, QWidget* /*parent*/) : m_snapshot(snapshot) {}

int32_t CBracketDlg::ApplyToStaves(int32_t kind) {
    if (m_snapshot == nullptr)
        return 0;
    const int32_t count = m_snapshot->GetCount();
    for (int32_t i = 0; i < count; ++i)
        m_snapshot->GetEntry(i).flags &= ~kGroupingMask;
    if (kind != kKindBrace && kind != kKindGrandStaff)
        return count;
    const uint32_t member = uint32_t(kind);
    // Kind 16 gives 16, 32 and 64; a lone staff gets all three.
    const uint32_t first = member << 1;
    const uint32_t last = member << 2;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t& flags = m_snapshot->GetEntry(i).flags;
        flags |= member;
        if (i == 0)
            flags |= first;
        if (i == count - 1)
            flags |= last;
    }
    return count;
}
