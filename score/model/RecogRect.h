#pragma once

#include <cstdint>

class CZudReader;
class CZudWriter;

// Where an object was recognised on a source page image: a rectangle in page-image pixels and the index of
// the page in its part's source page list. Page -1 means the object was not recognised from an image; the
// coordinates then mean nothing. Measures, note heads and duration symbols keep one.
struct tagRecogRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t page = -1;

    void Set(int32_t pageIndex, int32_t leftEdge, int32_t topEdge, int32_t rightEdge, int32_t bottomEdge) {
        page = pageIndex;
        left = leftEdge;
        top = topEdge;
        right = rightEdge;
        bottom = bottomEdge;
    }
    bool IsRecognised() const { return page != -1; }

    // Stored form inside the owner's record: the page as a signed 16-bit value, then, unless it is -1, left,
    // right, top and bottom as 32-bit values (in that order, not the order in memory). A page index that
    // does not fit 16 bits is written as -1, without coordinates, so the record stays readable.
    void Write(CZudWriter& writer) const;
    // Reads the stored form; a page of -1 leaves the coordinates as they are.
    void Read(CZudReader& reader);

    bool operator==(const tagRecogRect& other) const = default;
};
