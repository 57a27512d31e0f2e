#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/classifiers/PictureInterface.h"

// For every ink pixel of a glyph window, the length of the ink run through it in each of the four
// directions, and its direction code: the direction of its longest run (1 vertical, 2 horizontal,
// 3 diagonal, 4 anti-diagonal; ties go to the lower code). Clear pixels have code 0 and run lengths 0.
class CDirectionMap {
public:
    static constexpr int kDirectionCount = 4;

    // Walks every line of the window in each direction run by run. Allocates only when the window size
    // changes.
    void Compute(const CPictureInterface& window);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // 0 outside the window.
    int GetCode(int32_t x, int32_t y) const;
    int GetRunLength(ERunDirection direction, int32_t x, int32_t y) const;
    // The longest ink run in the direction.
    int GetLongestRun(ERunDirection direction) const { return m_longest[Index(direction)]; }
    // The number of pixels with code 1 .. 4.
    double GetCodeCount(int code) const;

    // The mean run length in each direction (in ERunDirection order) over the pixels of zone (zoneColumn,
    // zoneRow) of a zones x zones division; clear pixels count with 0.
    std::array<double, kDirectionCount> GetZoneMeans(int32_t zoneColumn, int32_t zoneRow,
                                                     int32_t zones) const;
    // The shares of the codes 1 .. 4 among the coded pixels of band number band of a division into bands
    // bands of rows (or columns); all 0 for a band without ink.
    std::array<double, kDirectionCount> GetBandShares(ELineAxis bandsOf, int32_t band, int32_t bands) const;

private:
    static size_t Index(ERunDirection direction) { return size_t(direction); }
    size_t Cell(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(m_width); }
    bool Contains(TWindowPoint p) const { return p.x >= 0 && p.x < m_width && p.y >= 0 && p.y < m_height; }
    // Gives every ink pixel on the line from start its run length in the direction.
    void WalkLine(const CPictureInterface& window, ERunDirection direction, TWindowPoint start);

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<int> m_codes;
    std::array<std::vector<int>, kDirectionCount> m_runs;
    std::array<double, kDirectionCount> m_codeCounts{};
    std::array<int, kDirectionCount> m_longest{};
};
