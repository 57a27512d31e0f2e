#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recognition/engine/PixelRect.h"

class CLocPageHub;
class CLocStem;

// One whole-note head handed to the collector: its rectangle (right and bottom exclusive) and its staff
// position code (128 the bottom line of a five-line stave, 136 the top line).
struct TWholeHead {
    TPixelRect box;
    int32_t position = 0;
};

// Gathers the whole-note heads that the dispatcher's whole-note finder and the ledger-line whole-note search
// find, groups the heads standing one above the other into stemless chord records, and when the dispatcher
// is done finishes each chord (duplicate heads, accidentals, marks, dots) and files it into its stave's stem
// table, where it is treated like every other stem from then on.
class CLocWholeNoteCollector {
public:
    CLocWholeNoteCollector(int32_t owner, CLocPageHub& hub);
    ~CLocWholeNoteCollector();
    CLocWholeNoteCollector(const CLocWholeNoteCollector&) = delete;
    CLocWholeNoteCollector& operator=(const CLocWholeNoteCollector&) = delete;

    // Files the heads of one accepted candidate of stave `stave`; false when there are none or the collector
    // has no lists.
    bool AddHeads(int stave, std::span<const TWholeHead> heads);
    // Finishes and files every chord; false when the collector has no lists.
    bool FileChords();
    // The number of ledger lines beside a head at staff position `position` of stave `stave` (0 for a head
    // on the stave), searched in the hub's run-length page. The whole-note finder asks it too.
    static int CountLedgerLines(const CLocPageHub& hub, int position, const TPixelRect& headBox, int stave);

private:
    int32_t m_owner;
    CLocPageHub& m_hub;
    std::vector<std::vector<std::unique_ptr<CLocStem>>> m_lists;
};
