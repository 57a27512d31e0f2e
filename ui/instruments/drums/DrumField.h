#pragma once

#include <cstdint>

// One cell of the percussion grid: a drum sound (note field) or a staff position (position field), with its
// rectangle in the grid's pixels and the points where a link line may end.
struct CDrumField {
    enum EKind : int32_t { Note = 0, Position = 1 };

    // Left, top, right, bottom; right and bottom are exclusive.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // A note field's note number; a position field's linked note (0 = none).
    int32_t value = 0;
    // A note field's running number; a position field's position (0 at the bottom).
    int32_t index = 0;
    int32_t kind = Note;
    // The link points: a note field has one (the second is -1, -1), a position field one at each end.
    int32_t x1 = 0, y1 = 0;
    int32_t x2 = -1, y2 = -1;

    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CDrumField&) const = default;
};
