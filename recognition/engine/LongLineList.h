#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A long horizontal line found by the staff-line search.
struct TLongLine {
    int16_t leftX = 0;
    int16_t leftRow = 0; // row at the left end
    int16_t rightX = 0;
    int16_t rightRow = 0; // row at the right end
    int16_t coreLeft = 0; // the widest span seen in the page-middle window
    int16_t coreRight = 0;
    int16_t coreRow = 0;
    int16_t firstRow = 0; // the first row of the line seen by the search
    int16_t slope = 0;    // in 1/1024 pixel per pixel, set when the line takes part in a stave candidate
    int16_t unused = 0;

    int Length() const { return rightX - leftX; }
};

// The long lines of a page, top to bottom. Lines are numbered from 1 (entries 1 .. 198); the entry count is
// the number of lines + 1 once the search has ended (0 while no line was found).
struct TLongLineList {
    static constexpr int kMaxLines = 198;

    int entryCount = 0;
    int meanLength = 0;    // sum of the line lengths / entry count
    int searchCount = 0;   // the entry count at the end of the search
    int spacing = 0;       // line spacing, 0 when not found
    int secondSpacing = 0; // the smaller of the two best spacing candidates, 0 when only one was found
    int lineGap = 0;       // smallest distance of two lines that are not one doubled line
    std::array<TLongLine, kMaxLines + 2> entries{};

    int LineCount() const { return entryCount > 0 ? entryCount - 1 : 0; }
    TLongLine& Line(int i) { return entries[size_t(i)]; }
    const TLongLine& Line(int i) const { return entries[size_t(i)]; }
    void Clear() { *this = TLongLineList{}; }
};
