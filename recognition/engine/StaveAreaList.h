#pragma once

#include <array>
#include <cstdint>

// The boxes already taken on one stave during the symbol pass, kept sorted by left edge and then by top
// edge. The words are the list's stored form: word 0 is the used length in words (the header's 4 words and 4
// per box), word 1 the index of the last insertion, and from word 4 on every box as left, top, right, bottom.
struct TStaveAreaList {
    static constexpr int kHeaderWords = 4;
    static constexpr int kBoxWords = 4;
    static constexpr int kMaxBoxes = 255;

    std::array<int16_t, kHeaderWords + kBoxWords * kMaxBoxes> words{kHeaderWords};

    int Count() const { return (words[0] - kHeaderWords) / kBoxWords; }
    const int16_t* Box(int k) const { return &words[size_t(kHeaderWords + kBoxWords * k)]; }
    void Clear() { words = {kHeaderWords}; }
};
