#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

// The centre column and row of a box, rounded down.
inline int CentreX(const TBox& box) {
    return int((2 * int64_t(box.x) + box.width - 1) / 2);
}
inline int CentreY(const TBox& box) {
    return int((2 * int64_t(box.y) + box.height - 1) / 2);
}

class CLocPageHub;
class CLocStaveParams;
struct TWholeNoteHit;

// Tests the places of the whole-note search at the staff positions of one stave. At each position it slides
// a window one and a half spacings wide along a slice one line distance high, keeps the windows whose ink
// has the shape of an open oval with two thick sides, and asks the whole-note net about them.
class StaffPositionTester {
public:
    // Windows recorded for one slice; a wider slice is tested over its first windows only.
    static constexpr int kMaxWindows = 10000;

    // One window of a line position and its black count.
    struct TOnLineWindow {
        TBox box;
        int32_t black = 0;
    };
    // One window of a space position: its side score (per mille) and the black count between its sides.
    struct TInSpaceWindow {
        TBox box;
        int32_t score = 0;
        int32_t middleBlack = 0;
    };
    // The answer of MeasureHollowOval.
    struct TOvalMeasure {
        bool accepted = false;
        int32_t score = 0; // mean of the two sides' per mille values
        int32_t leftPermille = 0;
        int32_t middlePermille = 0;
        int32_t rightPermille = 0;
    };

    explicit StaffPositionTester(CLocPageHub& hub);

    // Tests a piece of a candidate place at every staff position of its nearest stave whose y it covers.
    void TestCandidate(const TBox& box, std::vector<TWholeNoteHit>& hits);
    // Tests box at staff position `position` of stave `stave`: a slice one line distance high around the
    // box's middle row.
    void TestAtPosition(const TBox& box, int stave, int position, std::vector<TWholeNoteHit>& hits);
    // The window tests over a slice, for a line position and for a space position.
    void TestOnLine(const TBox& slice, int stave, int position, std::vector<TWholeNoteHit>& hits);
    void TestInSpace(const TBox& slice, int stave, int position, std::vector<TWholeNoteHit>& hits);

    // ---- Shape measures, public for the tests. Both read the hub's run-length page; the window must lie
    // inside the page (else false / not accepted).

    // True when both side strips of the window are nearly solid in each quarter of its rows.
    bool HasTwoSides(const TBox& window, const CLocStaveParams& params);
    // Both sides solid, the middle open and no darker than either side.
    TOvalMeasure MeasureHollowOval(const TBox& window, const CLocStaveParams& params);
    // After record q (the last of the table) was added: q goes when an earlier record near it scores
    // higher, or as high with no more ink in its middle; otherwise every earlier near record goes.
    static void KeepBestNearby(std::vector<TInSpaceWindow>& table);

private:
    // Column projections of the four row quarters of one band of rows over a range of columns, so that
    // every window of a slice reads its strips without projecting again.
    struct TQuarterProfile {
        int32_t x = 0;      // first column
        int32_t y = 0;      // first row
        int32_t height = 0; // rows, split into four quarters
        std::vector<int32_t> columns[4];
    };

    // Projects the quarters of box; false when the box is outside the page or no buffer is at hand.
    bool Project(const TBox& box, const CLocStaveParams& params, TQuarterProfile& profile);
    // Sum over the four quarters of the largest (or smallest) two-column black count inside columns
    // [from, to) of the profile; 0 for a strip narrower than two columns.
    static int64_t StripSum(const TQuarterProfile& profile, int from, int to, bool largest);
    static bool SidesPass(const TQuarterProfile& profile, const TBox& window);
    static TOvalMeasure MeasureOval(const TQuarterProfile& profile, const TBox& window);
    // The slice widened to one window when it is narrower; false when that leaves the page.
    bool WidenSlice(TBox& slice, int windowWidth) const;
    // Asks the line or space net about the square around the window; appends a hit on its whole-note class.
    void Classify(const TBox& window, int stave, int position, bool onLine, std::vector<TWholeNoteHit>& hits);
    // The stave's parameters and spacing; null when the stave has none to test with.
    const CLocStaveParams* StaveParams(int stave, int& spacing) const;

    CLocPageHub& m_hub;
    TQuarterProfile m_profile;
    std::vector<TOnLineWindow> m_lineWindows;
    std::vector<TInSpaceWindow> m_spaceWindows;
    std::vector<TBox> m_accepted;
    std::vector<int64_t> m_columnSums; // running black counts over a slice's columns
};
