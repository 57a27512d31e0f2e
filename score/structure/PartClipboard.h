#pragma once

#include <cstdint>
#include <vector>

class CPart;
class CScore;

// What a copy of a part's selection keeps.
struct SPartCopyRequest {
    // Empty columns before the first and after the last column with content are dropped.
    bool trimEdgeSystems = true;
    // Staves with nothing copied are dropped.
    bool dropEmptyStaves = true;
    // When 0 or more, only the staff of this index is kept (and empty staves are not looked at).
    int32_t onlyStaff = -1;
    // When not empty, only the columns of these indices (ascending) go into the copy, one copy column each in
    // the same order, even those with nothing selected; otherwise every column does.
    std::vector<int32_t> columns;
};

// Clones the selected content of the source part into the clipboard score through the record stream: the
// part is written in selected-only mode and read back as a part of the clipboard score, which takes the
// source score's instrument table and text styles. The clone is then trimmed to the selection: spanning
// symbol markers before each staff's first and after its last vertical event go, empty edge columns and
// empty staves go as the request says, objects left empty remove themselves, and what remains takes fresh
// ids from the clipboard score's counter. The parts the clipboard score held before are removed.
//
// Returns the copied part, owned by the clipboard score; null when the copy could not be read back or kept
// no staff or no column (the clipboard score then holds no part).
CPart* CopyPartSelection(CPart& source, CScore& clipboard, const SPartCopyRequest& request);
