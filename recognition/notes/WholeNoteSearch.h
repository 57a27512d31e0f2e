#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/notes/StaffPositionTester.h"

class CLocPageHub;
class CLocWholeNoteCollector;
struct PageImage;
struct TWholeHead;

// One whole-note head found by the search: the accepted window, its stave, its staff step (0 the top line,
// growing downward by half spacings), its staff position code (136 - step: 128 the bottom line of a
// five-line stave) and the whole-note net's margin.
struct TWholeNoteHit {
    TBox box;
    int32_t stave = 0;
    int32_t position = 0;
    int32_t value = 0;
    float margin = 0.0f;
};

// The whole-note search over the dispatcher's candidate boxes and beside ledger lines: hollow heads without
// a stem, tested at every staff position of their stave.
class WholeNoteSearch {
public:
    // Heads of one chord handed on at most.
    static constexpr int kMaxChordHeads = 10;

    WholeNoteSearch(CLocPageHub& hub, const PageImage& pageImage);

    // Takes one candidate box of the dispatcher (clipped to the page).
    void AddBox(const TBox& box);
    // Searches the candidates, then the ledger columns; appends what it finds to hits.
    void Run(std::vector<TWholeNoteHit>& hits);

    // ---- Steps, public for the tests
    // The candidates not covered by a rest, merged into places, cut to the staves and tested.
    void SearchCandidates(std::vector<TWholeNoteHit>& hits);
    // The ledger-line columns of every stave, found on the page with the ledger lines of the stemmed notes
    // given back, each tested at its positions.
    void SearchLedgerColumns(std::vector<TWholeNoteHit>& hits);
    // The line and space boxes of one column of stave `stave`, each tested at its position.
    void ProcessColumn(const std::vector<TBox>& column, int stave, std::vector<TWholeNoteHit>& hits);
    // Tests box at staff step `position` of stave `stave`, leaving out the heads already found there.
    void TestPositionBox(const TBox& box, int stave, int position, std::vector<TWholeNoteHit>& hits);
    // The places the candidates make: candidates less than a spacing apart (and meeting vertically) join
    // unless a barline stands between them.
    std::vector<TBox> MergeIntoPlaces(const std::vector<TBox>& candidates) const;
    // True when a barline box lies horizontally inside the union of a and b and meets it vertically.
    bool IsBarlineBetween(const TBox& a, const TBox& b) const;

private:
    // The same against the barline boxes of the page (right and bottom exclusive).
    static bool IsBarlineBetween(const TBox& a, const TBox& b, const std::vector<TPixelRect>& barlines);

    CLocPageHub& m_hub;
    const PageImage& m_pageImage;
    std::vector<TBox> m_candidates;
    StaffPositionTester m_tester;
};

// Receives one chord: its stave and its heads.
using WholeChordSink = std::function<void(int stave, std::span<const TWholeHead> heads)>;

// Groups the hits into chords and hands each to the collector with its stave; works on a copy of hits.
void FileWholeNoteChords(const std::vector<TWholeNoteHit>& hits, CLocWholeNoteCollector& collector);
// The same, handing each chord to sink.
void FileWholeNoteChords(const std::vector<TWholeNoteHit>& hits, const WholeChordSink& sink);
