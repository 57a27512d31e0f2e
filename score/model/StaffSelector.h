#pragma once

#include <cstdint>

// Staff-selector bits of a staff position word: 0x80000 the own staff, 0x200000 the staff above, 0x10000 the
// staff below. A word without selector bits belongs to its own staff.
constexpr int32_t kStaffSelectorMask = 0x2F0000;
constexpr int32_t kStaffSelectorOwn = 0x80000;
constexpr int32_t kStaffSelectorAbove = 0x200000;
constexpr int32_t kStaffSelectorBelow = 0x10000;

// The staff step word of a position word (0x8000 + step, selector bits removed).
constexpr int32_t StaffWordWithoutSelector(int32_t word) {
    return word & ~kStaffSelectorMask;
}

// The selector of a position word; a word without selector bits counts as its own staff.
constexpr int32_t StaffSelectorOf(int32_t word) {
    const int32_t selector = word & kStaffSelectorMask;
    return selector == 0 ? kStaffSelectorOwn : selector;
}
