#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "recognition/engine/ShortRect.h"

// A list of column intervals (or of known-symbol rectangles) in 16-bit words, the work lists of the symbol
// pass. Word 0 is the end (the index of the first word after the last entry), word 1 the index of the first
// entry of the current pass (entries of earlier passes stay before it), words 2 and 3 are unused, and entries
// of four words follow from word 4. An interval entry is (start x, width, value, row); a known-symbol entry
// is a rectangle (left, top, right, bottom). At most 1000 words (249 entries) are used; the words after them
// leave room for the sentinel the merge writes at the end.
struct TIntervalList {
    static constexpr int kHeaderWords = 4;
    static constexpr int kEntryWords = 4;
    static constexpr int kMaxWords = 1000;
    static constexpr int kMaxEntries = (kMaxWords - kHeaderWords) / kEntryWords;
    static constexpr int16_t kSentinel = 0x7fff;

    std::array<int16_t, kMaxWords + kEntryWords> words{};

    TIntervalList() { Clear(); }

    // An empty list whose first pass starts at word 4.
    void Clear();
    int End() const;
    int First() const;
    // Starts a new pass: the first-entry word becomes the end word.
    void StartPass() { words[1] = int16_t(End()); }
    bool IsFull() const { return End() + kEntryWords > kMaxWords; }
    // Entries of the whole list and of the current pass.
    int Count() const { return (End() - kHeaderWords) / kEntryWords; }
    int PassCount() const { return (End() - First()) / kEntryWords; }
    // Appends an entry; false (list unchanged) when the list is full.
    bool Append(int a, int b, int c, int d);
    // Word k (0 .. 3) of the entry at word index e; 0 outside the used words.
    int At(int e, int k) const;
    int16_t* Entry(int e) { return &words[size_t(e)]; }
    // The entry at word index e read as a rectangle (left, top, right, bottom).
    TShortRect RectAt(int e) const;
    // Removes the entry at word index e; later entries move down.
    void RemoveAt(int e);
    // Inserts an entry at word index e (first .. end); false when full or e is outside.
    bool InsertAt(int e, int a, int b, int c, int d);
};

// A sorted list of points in 16-bit words: word 0 the end index, word 1 the index of the last insertion, and
// entries (x, y, two data words) from word 4, kept in order of x, then y. At most 3000 words.
struct TPointList {
    static constexpr int kHeaderWords = 4;
    static constexpr int kEntryWords = 4;
    static constexpr int kMaxWords = 3000;

    std::array<int16_t, kMaxWords> words{};

    TPointList() { Clear(); }
    void Clear();
    int End() const;
    int Count() const { return (End() - kHeaderWords) / kEntryWords; }
};

// The three search regions of a stave or of one measure of it: above the stave, the stave's band and below
// it, reaching towards but not into the neighbouring staves.
struct TStaveRegions {
    TShortRect above;
    TShortRect stave;
    TShortRect below;
};

// The work lists of one stave's interval pass: the known-symbol lists above and below the staves, the merged
// result list, one list per region (above, stave, below) and two projection buffers, each as long as the
// page's longer side.
struct TIntervalWork {
    const TIntervalList* knownAbove = nullptr;
    const TIntervalList* knownBelow = nullptr;
    TIntervalList* result = nullptr;
    std::array<TIntervalList*, 3> regionLists{};
    std::span<int16_t> projection;
    std::span<int16_t> projection2;
};
