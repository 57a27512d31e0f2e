#pragma once

#include <cstdint>
#include <string>
#include <vector>

class COperationTransaction;
class CPart;
class CStaff;

// A snapshot of the group flags of a part's staves. The caller edits the copied words (inserting a staff,
// joining it to its neighbours' groups, normalising) and Apply writes back the words that changed as one
// undoable edit.
//
// Each group is a triple of bits: member, first staff, last staff (CStaff::GroupFlags names the barline
// group, the bracket and the brace). An entry without a neighbour on the side it joins counts as having a
// neighbour outside the group.
class CStaffBracketing {
public:
    struct Entry {
        CStaff* staff = nullptr;
        uint32_t flags = 0;
    };
    // The undo label of Apply.
    static constexpr uint32_t kTextChangeBracketing = 44106;

    // One entry per staff of the part, with the staff's current word.
    explicit CStaffBracketing(CPart* part);

    int GetCount() const { return int(m_entries.size()); }
    // Entry i; i must be valid.
    Entry& GetEntry(int i) { return m_entries[size_t(i)]; }
    const Entry& GetEntry(int i) const { return m_entries[size_t(i)]; }
    // The name of staff i (CStaff::GetName); empty for an index out of range.
    std::string GetStaffName(int i) const;

    // Inserts an entry with the staff's current word before entry i (clamped to 0..count).
    void InsertStaff(int i, CStaff* staff);
    // InsertStaff, then, when a reference staff is given, joins the new entry to the reference's groups of
    // all three kinds: to the previous entry when the reference stands above the new staff, else to the next.
    void InsertStaffJoining(int i, CStaff* staff, const CStaff* reference);
    // Joins entry i to the group of the entry below / above it; an ossia staff joins only a barline group
    // and, next to a group's first / last staff, becomes a barline group of its own.
    void JoinWithNext(int i, uint32_t member, uint32_t first, uint32_t last);
    void JoinWithPrevious(int i, uint32_t member, uint32_t first, uint32_t last);
    // Gives every member the first bit when the entry above is outside the group or ends one, and the last
    // bit when the entry below is outside the group or starts one. Only adds bits; other bits stay.
    void Normalize(uint32_t member, uint32_t first, uint32_t last);
    // Normalize for the barline group, the bracket and the brace.
    void NormalizeAll();

    // Inside the undo group "Change bracketing": every staff whose word changed takes it
    // (CStaff::SetBracketFlags); then the pedal marks of the part's staves are refreshed, since they act
    // across a barline group.
    void Apply(COperationTransaction* transaction);

private:
    bool IsValid(int i) const { return i >= 0 && i < GetCount(); }
    bool IsOssia(int i) const;

    CPart* m_part;
    std::vector<Entry> m_entries;
};
