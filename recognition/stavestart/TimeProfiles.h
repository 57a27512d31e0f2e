#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"

// A projection of a box of the run-length page held in a slice of the stave-start readers' projection
// buffer: per column (or row) the black pixels inside the box, with their minimum, maximum and rounded mean.
// An empty box, one outside the page or a slice too short gives no counts, and every reading of it is 0.
struct TTimeProfile {
    std::span<int16_t> values; // counts, values[i] for column (row) box.left + i (box.top + i)
    int start = 0;             // the page column (row) of values[0]
    int min = 0;
    int max = 0;
    int mean = 0;

    int Size() const { return int(values.size()); }
    int End() const { return start + Size(); }
    // The count at page column (row) p; 0 outside the profile.
    int At(int p) const {
        const int i = p - start;
        return i >= 0 && i < Size() ? values[size_t(i)] : 0;
    }
};

// Column and row projections of box into buffer.
inline TTimeProfile ColumnProfile(const CRleImage& rle, const TShortRect& box, std::span<int16_t> buffer) {
    TTimeProfile profile;
    profile.start = box.left;
    if (box.IsEmpty() || int(buffer.size()) < box.Width())
        return profile;
    rle.GetColumnProjection(box, profile.min, profile.max, profile.mean, buffer);
    profile.values = buffer.first(size_t(box.Width()));
    return profile;
}

inline TTimeProfile RowProfile(const CRleImage& rle, const TShortRect& box, std::span<int16_t> buffer) {
    TTimeProfile profile;
    profile.start = box.top;
    if (box.IsEmpty() || int(buffer.size()) < box.Height())
        return profile;
    rle.GetRowProjection(box, profile.min, profile.max, profile.mean, buffer);
    profile.values = buffer.first(size_t(box.Height()));
    return profile;
}

// Three quarters of v, as the readers take it.
inline int ThreeQuarters(int v) {
    return v - (v >> 2);
}
