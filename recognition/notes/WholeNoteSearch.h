#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

class CLocPageHub;
class CLocWholeNoteCollector;
struct PageImage;

// One whole-note head found by the search: its box, stave, staff position code (128 the bottom line of a
// five-line stave), value and the whole-note net's margin.
struct TWholeNoteHit {
    TBox box;
    int32_t stave = 0;
    int32_t position = 0;
    int32_t value = 0;
    double margin = 0.0;
};

// The whole-note search over the dispatcher's candidate boxes and beside ledger lines: hollow heads without
// a stem, tested at every staff position of their stave.
class WholeNoteSearch {
public:
    WholeNoteSearch(CLocPageHub& hub, const PageImage& pageImage);

    // Takes one candidate box of the dispatcher (clipped to the page).
    void AddBox(const TBox& box);
    // Searches the candidates, then the ledger columns; appends what it finds to hits.
    void Run(std::vector<TWholeNoteHit>& hits);

private:
    CLocPageHub& m_hub;
    const PageImage& m_pageImage;
    std::vector<TBox> m_candidates;
};

// Groups the hits into chords and hands each to the collector with its stave; works on a copy of hits.
void FileWholeNoteChords(const std::vector<TWholeNoteHit>& hits, CLocWholeNoteCollector& collector);
