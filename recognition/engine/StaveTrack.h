#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The working record of one stave while it is detected and tracked: a header slot and 14 line slots of 40
// words. The stave's lines lie in slots FirstSlot() .. EndSlot() - 1, top line first. A line slot holds the
// index of its first point, the index after its last point, the long line it came from, its slope, and its
// points as (x, y) word pairs in increasing x between those indices (words 4 .. 39).
struct TStaveTrack {
    static constexpr int kSlots = 15;
    static constexpr int kWords = 40;
    static constexpr int kFirstPointWord = 4;
    // A new line's four points lie at words 18 .. 25, leaving room to grow on both sides.
    static constexpr int kNewFirstPoint = 18;
    static constexpr int kNewEndPoint = 26;

    // Line-end clusters of the header: the outermost and the second cluster of each side.
    enum EClusterKind { LeftOuter = 0, LeftSecond = 1, RightOuter = 2, RightSecond = 3 };

    std::array<std::array<int16_t, kWords>, kSlots> slots{};

    int16_t& FirstSlot() { return slots[0][0]; }
    int16_t& EndSlot() { return slots[0][1]; }
    int16_t& Spacing() { return slots[0][2]; }
    int FirstSlot() const { return slots[0][0]; }
    int EndSlot() const { return slots[0][1]; }
    int Spacing() const { return slots[0][2]; }
    int LineCount() const { return EndSlot() - FirstSlot(); }

    // Cluster words: x, number of lines ending there, slot of one of them.
    int16_t& ClusterX(EClusterKind k) { return slots[0][size_t(4 + 4 * k)]; }
    int16_t& ClusterCount(EClusterKind k) { return slots[0][size_t(5 + 4 * k)]; }
    int16_t& ClusterSlot(EClusterKind k) { return slots[0][size_t(6 + 4 * k)]; }
    int ClusterX(EClusterKind k) const { return slots[0][size_t(4 + 4 * k)]; }
    int ClusterCount(EClusterKind k) const { return slots[0][size_t(5 + 4 * k)]; }
    int ClusterSlot(EClusterKind k) const { return slots[0][size_t(6 + 4 * k)]; }

    // Line slot words.
    int16_t& FirstPoint(int slot) { return slots[size_t(slot)][0]; }
    int16_t& EndPoint(int slot) { return slots[size_t(slot)][1]; }
    int16_t& LineNumber(int slot) { return slots[size_t(slot)][2]; }
    int16_t& Slope(int slot) { return slots[size_t(slot)][3]; }
    int FirstPoint(int slot) const { return slots[size_t(slot)][0]; }
    int EndPoint(int slot) const { return slots[size_t(slot)][1]; }
    int16_t& X(int slot, int index) { return slots[size_t(slot)][size_t(index)]; }
    int16_t& Y(int slot, int index) { return slots[size_t(slot)][size_t(index + 1)]; }
    int X(int slot, int index) const { return slots[size_t(slot)][size_t(index)]; }
    int Y(int slot, int index) const { return slots[size_t(slot)][size_t(index + 1)]; }
    // The point at index 20: the core row of a line made from a long line.
    int CoreRow(int slot) const { return Y(slot, 20); }

    void Clear() { slots = {}; }
    void ClearSlot(int slot) { slots[size_t(slot)] = {}; }
};
