/*
 * Works on a copy of the group words, so a staff changes only when Apply writes its word back. The
 * constructor fills the entries in grid order, and the inserts and joins then edit them. A join
 * works on one bit triple and may also change the neighbour's word, because a group's first or
 * last bit moves to the entry that extends it. Normalize closes groups that still lack an end bit,
 * so it belongs after the inserts and joins and before Apply.
 */
#include "score/structure/StaffBracketing.h"

#include <algorithm>

#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

struct GroupBits {
    uint32_t member;
    uint32_t first;
    uint32_t last;
};

// InsertStaffJoining and NormalizeAll both walk this table, so a kind of group added here takes
// part in both.
constexpr GroupBits kGroups[] = {
    {CStaff::GroupBarline, CStaff::GroupBarlineStart, CStaff::GroupBarlineEnd},
    {CStaff::GroupBracket, CStaff::GroupBracketStart, CStaff::GroupBracketEnd},
    {CStaff::GroupBrace, CStaff::GroupBraceStart, CStaff::GroupBraceEnd},
};

} // namespace

// A null staff still gets an entry, which keeps entry index and grid row equal. Without a part or
// a grid the list stays empty.
CStaffBracketing::CStaffBracketing(CPart* part) : m_part(part) {
    const CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    for (int row = 0; grid && row < grid->GetStaffCount(); ++row) {
        CStaff* staff = grid->GetStaff(row);
        m_entries.push_back(Entry{staff, staff ? staff->GetGroupFlags() : 0u});
    }
}

std::string CStaffBracketing::GetStaffName(int i) const {
    const CStaff* staff = IsValid(i) ? m_entries[size_t(i)].staff : nullptr;
    return staff ? staff->GetName() : std::string();
}

// Does not check the index: the joins call it only after IsValid(i).
bool CStaffBracketing::IsOssia(int i) const {
    const CStaff* staff = m_entries[size_t(i)].staff;
    return staff && staff->GetOssiaKind() != 0;
}

void CStaffBracketing::InsertStaff(int i, CStaff* staff) {
    i = std::clamp(i, 0, GetCount());
    m_entries.insert(m_entries.begin() + i, Entry{staff, staff ? staff->GetGroupFlags() : 0u});
}

void CStaffBracketing::InsertStaffJoining(int i, CStaff* staff, const CStaff* reference) {
    // Clamped here as well as in InsertStaff, because the joins below need the index where the
    // entry really landed.
    i = std::clamp(i, 0, GetCount());
    InsertStaff(i, staff);
    if (!reference)
        return;
    // Row numbers come from the staves, not from the entries, so the comparison relies on the rows
    // the staves report at this moment.
    const bool referenceAbove = staff && reference->GetRowIndex() < staff->GetRowIndex();
    for (const GroupBits& group : kGroups) {
        if (referenceAbove)
            JoinWithPrevious(i, group.member, group.first, group.last);
        else
            JoinWithNext(i, group.member, group.first, group.last);
    }
}

void CStaffBracketing::JoinWithNext(int i, uint32_t member, uint32_t first, uint32_t last) {
    if (!IsValid(i))
        return;
    // References into the vector: no entry may be inserted or removed while they are in use.
    uint32_t& flags = m_entries[size_t(i)].flags;
    uint32_t* next = IsValid(i + 1) ? &m_entries[size_t(i + 1)].flags : nullptr;
    if (!next || (*next & member) == 0) {
        flags &= ~(member | first | last);
        return;
    }
    flags &= ~(first | last);
    if (IsOssia(i)) {
        if (*next & first) {
            // Next to a group's first staff an ossia staff stays outside: a barline group of its own.
            if (member == CStaff::GroupBarline)
                flags |= member | first | last;
            else
                flags &= ~member;
        } else {
            flags |= member;
        }
        return;
    }
    flags |= member;
    // The entry becomes the new top of the group. If the next word was member and first, it keeps
    // member and this entry gets member and first, so the group still has one start.
    if (*next & first) {
        *next &= ~first;
        flags |= first;
    }
}

// Mirror of JoinWithNext: the neighbour is above, and the last bit moves down to this entry when
// the group ended there.
void CStaffBracketing::JoinWithPrevious(int i, uint32_t member, uint32_t first, uint32_t last) {
    if (!IsValid(i))
        return;
    uint32_t& flags = m_entries[size_t(i)].flags;
    uint32_t* previous = IsValid(i - 1) ? &m_entries[size_t(i - 1)].flags : nullptr;
    if (!previous || (*previous & member) == 0) {
        flags &= ~(member | first | last);
        return;
    }
    flags &= ~(first | last);
    if (IsOssia(i)) {
        if (*previous & last) {
            if (member == CStaff::GroupBarline)
                flags |= member | first | last;
            else
                flags &= ~member;
        } else {
            flags |= member;
        }
        return;
    }
    flags |= member;
    if (*previous & last) {
        *previous &= ~last;
        flags |= last;
    }
}

void CStaffBracketing::Normalize(uint32_t member, uint32_t first, uint32_t last) {
    // The first bits look at the entry above as already normalised, the last bits at the entry below as it
    // was stored.
    std::vector<uint32_t> stored;
    for (const Entry& entry : m_entries)
        stored.push_back(entry.flags);
    for (int i = 0; i < GetCount(); ++i) {
        uint32_t& flags = m_entries[size_t(i)].flags;
        if ((flags & member) == 0)
            continue;
        // Three entries with only the member bit become first, plain member and last. If the
        // middle one also carried the first bit, the top entry would be closed as a group of one
        // and the other two would form a second group.
        const bool aboveOutside = i == 0 || (m_entries[size_t(i - 1)].flags & member) == 0 ||
                                  (m_entries[size_t(i - 1)].flags & last) != 0;
        const bool belowOutside = i + 1 >= GetCount() || (stored[size_t(i + 1)] & member) == 0 ||
                                  (stored[size_t(i + 1)] & first) != 0;
        if (aboveOutside)
            flags |= first;
        if (belowOutside)
            flags |= last;
    }
}

void CStaffBracketing::NormalizeAll() {
    for (const GroupBits& group : kGroups)
        Normalize(group.member, group.first, group.last);
}

void CStaffBracketing::Apply(COperationTransaction* transaction) {
    if (transaction)
        transaction->Begin(kTextChangeBracketing);
    // Compared with the staff's present word, so a staff whose word did not change gets no edit.
    for (const Entry& entry : m_entries) {
        if (entry.staff && entry.staff->GetGroupFlags() != entry.flags)
            entry.staff->SetBracketFlags(transaction, entry.flags);
    }
    // Runs after all words are written and covers every staff of the grid, since a changed barline
    // group can matter to staves whose own word stayed the same.
    const CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    for (int row = 0; grid && row < grid->GetStaffCount(); ++row) {
        if (CStaff* staff = grid->GetStaff(row))
            staff->UpdatePedals();
    }
    if (transaction)
        transaction->End();
}
