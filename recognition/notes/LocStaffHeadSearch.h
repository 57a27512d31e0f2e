#pragma once

#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/StaveLines.h"
#include "recognition/notes/LedgerLineFinder.h"
#include "recognition/notes/LocStem.h"

class CLocStaveParams;

// What the search measures once per stem: the typical head size of its tries, the rows its beams take at
// both ends and the rows along the stem it may look at.
struct TLocStaffRange {
    int headWidth = 0;  // median width of the head tries' boxes
    int headHeight = 0; // median height of the head tries' boxes
    TBox topBeam;       // the beam rows at the stem's top end, stretched by half a spacing up and down
    TBox bottomBeam;    // the same at the bottom end
    TBox stemBand;      // the stem's columns, its rows stretched by half a spacing up and down
};

// The search for heads that a stem's head tries missed: at the staff positions along the stem that the
// tries do not cover and at the ledger lines the stem reaches, a head left and right of the stem, checked by
// the head test and confirmed by the notes-on-stems classifiers. It keeps no state between calls.
class CLocStaffHeadSearch {
public:
    // At most 16 heads are answered.
    static constexpr int kMaxHeads = 16;

    CLocStaffHeadSearch(const CLocStem& stem, const TLocHeadTry* triesBegin, const TLocHeadTry* triesEnd,
                        CLocStaveParams& params);
    // Appends the heads found (box, side 0 left of the stem or 1 right, staff position code) to out and
    // answers how many. A stem without head tries, or a page without the notes-on-stems nets, gives none.
    int Run(std::vector<TLocHeadTry>& out);

    // ---- Steps, public for the tests

    // Measures the tries' median head size, the beam rows at both ends and the stem band; false (nothing
    // to search) without tries or without a stave.
    bool BuildRange();
    // The staff positions inside a five-line stave that the tries do not cover, along the stem.
    void SearchInsideStave();
    // The ledger lines beyond the stave beside the stem, and the positions on and between them.
    void SearchLedgerLines();
    // The positions of one column of ledger lines, outward from the stave.
    void SearchLedgerColumn(const TLedgerColumn& column);
    // Looks for a head left and then right of the stem at stave-line index p with its centre on row y.
    void TryPosition(int p, int y);
    // Tests box for a head of side (0 left of the stem, 1 right) at code and lets the net confirm it; false
    // when the place is taken or the head test finds nothing, true otherwise (confirmed or not).
    bool TestHeadBox(const TShortRect& box, int side, int code);
    // True when box covers a head of the stem by at least 200 per mille of the smaller of the two boxes.
    bool OverlapsTakenHead(const TShortRect& box) const;

    const TLocStaffRange& GetRange() const { return m_range; }
    const std::vector<TLocHeadTry>& GetFound() const { return m_found; }

private:
    // The stave's lines at the stem's centre column.
    TStaveLines LinesAtStem() const;
    bool IsCodeFound(int code) const;

    const CLocStem& m_stem;
    const TLocHeadTry* m_triesBegin;
    const TLocHeadTry* m_triesEnd;
    CLocStaveParams& m_params;
    TLocStaffRange m_range;
    std::vector<TLocHeadTry> m_found;
};
