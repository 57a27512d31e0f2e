#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognition/engine/ShortRect.h"

class CRecogPageResult;

// The arpeggio candidates of a page: wavy vertical lines beside chords that the dispatcher accepts. The
// barline manager drops the barline groups they overlap before anything is applied.
class CLocArpeggioTable {
public:
    static constexpr int kCapacity = 100;

    // Files the box (right and bottom exclusive) as a candidate of the stave: 1 when it was stored or merged,
    // 0 when the table is full. Today it stores nothing and answers 0: the candidates come with the arpeggio
    // search.
    int AddBox(int left, int top, int right, int bottom, int stave);
    // Turns the candidates into arpeggios of the page result. Today it creates nothing and answers 1.
    int FileArpeggios(CRecogPageResult& pageResult, int cursor);
    // Forgets every candidate (the page's clean-up).
    void Reset();

    // Stores a box at the end of the table as it stands (no merging); false when the table is full.
    bool Append(const TShortRect& box);

    int GetCount() const { return m_count; }
    // Candidate n (0 <= n < count) as left, top, right, bottom.
    const TShortRect& GetBox(int n) const { return m_boxes[std::size_t(n)]; }

private:
    int32_t m_count = 0;
    std::array<TShortRect, kCapacity> m_boxes{};
};
