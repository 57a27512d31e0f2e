#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognition/engine/PixelRect.h"
#include "recognition/engine/ShortRect.h"

class CArpeggioChunk;
class CLocPageHub;
class CRecogPageResult;

// The rectangle as four 16-bit values (left, top, right, bottom), each clamped to the 16-bit range, and back.
TShortRect ShortBoxFromRect(const TPixelRect& rect);
TPixelRect RectFromShortBox(const TShortRect& box);

// The arpeggio candidates of a page: wavy vertical lines beside chords that the dispatcher accepts. Pieces
// of one line that continue each other vertically are joined into one candidate, and each candidate knows
// the first and last stave it reaches. Once the chords are in the page result, FileArpeggios gives an
// arpeggio to every chord with a candidate just left of it. The barline manager drops the barline groups
// the candidates overlap before anything is applied.
class CLocArpeggioTable {
public:
    static constexpr int kCapacity = 100;

    // hub: the page's hub, which gives the staves a candidate reaches; without one every candidate stays on
    // the stave it was filed with.
    explicit CLocArpeggioTable(CLocPageHub* hub = nullptr) : m_hub(hub) {}
    CLocArpeggioTable(const CLocArpeggioTable&) = delete;
    CLocArpeggioTable& operator=(const CLocArpeggioTable&) = delete;

    // Files the box (right and bottom exclusive) as a candidate of the stave: a box whose bottom meets the
    // top of a candidate (or whose top meets its bottom) within the mean doubled width, at about the same
    // left, lengthens that candidate; any other is stored as a new one. 1 when the box was merged or stored,
    // 0 when the table is full.
    int AddBox(int left, int top, int right, int bottom, int stave);
    // Candidate i's first and last stave: stave, or the one above (below) when the candidate reaches above
    // that stave's bottom line (below its top line) at the candidate's left.
    void UpdateStaveRange(int stave, int i);
    // The first unused candidate reaching stave whose right edge lies within 1.5 mean doubled widths of the
    // chord's left edge, left of the chord's right edge, and whose rows meet the chord's. Its index, or -1.
    int FindEntry(int stave, const TPixelRect& chord) const;
    // Gives every vertical event of every stave of the page result that has a candidate an arpeggio (one per
    // candidate and stave, linked to the candidate's arpeggio on the stave above), then empties the table.
    // 0, with the table kept, when a system or stave of the result cannot be selected.
    int FileArpeggios(CRecogPageResult& pageResult, int cursor);
    // Forgets every candidate (the page's clean-up).
    void Reset();

    // Stores a box at the end of the table as it stands (no merging); false when the table is full.
    bool Append(const TShortRect& box);

    int GetCount() const { return m_count; }
    // Candidate n (0 <= n < count) as left, top, right, bottom.
    const TShortRect& GetBox(int n) const { return m_boxes[std::size_t(n)]; }
    int GetFirstStave(int n) const { return m_firstStave[std::size_t(n)]; }
    int GetLastStave(int n) const { return m_lastStave[std::size_t(n)]; }
    double GetMeanDoubledWidth() const { return m_meanDoubledWidth; }

private:
    void StoreAt(int i, const TShortRect& box);

    CLocPageHub* m_hub;
    int32_t m_count = 0;
    double m_meanDoubledWidth = 0.0; // running mean of twice the width of every box added
    std::array<TShortRect, kCapacity> m_boxes{};
    std::array<int16_t, kCapacity> m_firstStave{};
    std::array<int16_t, kCapacity> m_lastStave{};
    std::array<uint8_t, kCapacity> m_used{};                 // has an arpeggio on the stave being filed
    std::array<CArpeggioChunk*, kCapacity> m_lastArpeggio{}; // made for it on an earlier stave; not owned
};
