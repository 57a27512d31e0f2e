#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"

// A grey image of one byte per pixel, rows top-down and width bytes apart, as the classifier library holds
// its page images. Not owned.
struct TGreyImage {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A pixel of a grey image; (-1, -1) when none was found.
struct TGreyPoint {
    int x = -1;
    int y = -1;
    bool operator==(const TGreyPoint&) const = default;
};

// Finds the bounding box of the connected region of equal pixels (eight-connected) around a seed, row run
// by row run inside a window, and gives up with an all-zero box once the region outgrows the size limits.
class CBlobFinder {
public:
    explicit CBlobFinder(const TGreyImage& image);

    // Clears the visited runs, the queue and the window; the limits stay.
    void Reset();
    // Size limits of a region; 0 leaves that side unlimited.
    void SetLimits(int maxWidth, int maxHeight);
    int GetMaxWidth() const { return m_maxWidth; }
    int GetMaxHeight() const { return m_maxHeight; }
    // The image searched.
    const TGreyImage& GetImage() const { return m_image; }
    // The bounding box of the region holding (sx, sy), searched inside window (the whole image when null);
    // all zero when it outgrows a limit or the seed lies outside the window.
    TBox FindBlobBox(int sx, int sy, const TBox* window = nullptr);

private:
    struct TQueuedRun {
        int row;
        int first;
        int last;
    };

    // The run of pixels equal to value through (x, row), grown within the window's columns.
    void GrowRun(int x, int row, uint8_t value, int& first, int& last) const;
    // The visited run of row that holds x, or -1.
    int VisitedRunEnd(int row, int x) const;
    void MarkVisited(int row, int first, int last);
    // Grows the box over a run; false when the box now breaks a limit.
    bool AddToBox(TBox& box, int row, int first, int last) const;

    TGreyImage m_image;
    std::vector<std::vector<std::pair<int, int>>> m_visited; // per row, sorted by first column
    std::vector<TQueuedRun> m_queue;
    TBox m_window;
    int m_maxWidth = 0;
    int m_maxHeight = 0;
};

// The first pixel of value 0 in the box (clipped to the image), rows from the top, each from the left.
TGreyPoint FindFirstZeroFromTop(const TGreyImage& image, const TBox& box);
// The same with the rows taken from the bottom up.
TGreyPoint FindFirstZeroFromBottom(const TGreyImage& image, const TBox& box);
// The pixel of value 0 nearest the box's centre along a square spiral (one step right, then legs of 1, 1,
// 2, 2, 3, 3 ... steps right, down, left, up); (-1, -1) once the spiral leaves the box.
TGreyPoint FindZeroNearCentre(const TGreyImage& image, const TBox& box);
