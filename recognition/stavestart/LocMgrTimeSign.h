#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/symbols/LocMgr.h"

class CLocStave;

// The boxes the time-signature page pass asks its nets about: the upper and the lower half of a digit pair's
// box (rows of the stave's middle line at middleRow), overlapping by a quarter spacing around the middle
// line and reaching as far beyond the box; and the window of a common-time or cut-time candidate, a square
// of the stave's height (top and bottom line rows at its centre column) centred on the candidate's columns.
std::array<TBox, 2> TimeSignNumberHalves(const TBox& pair, int spacing, int middleRow);
TBox SemicircleTimeSignWindow(const TBox& candidate, int staveTop, int staveBottom);

// The two questions the time-signature page pass asks of the classifier library, answered with the class id
// of the net's best class for a box of the page image (0 when the net is not loaded): the numbers net
// (173 .. 180 the numbers 2 .. 9, 183 twelve, 171 none) and the common-time net (125 common time, 126 cut
// time, 171 none).
class ITimeSignClassifier {
public:
    virtual int ClassifyNumber(const TBox& box) = 0;
    virtual int ClassifySemicircle(const TBox& box) = 0;

protected:
    ~ITimeSignClassifier() = default;
};

// The time signatures of one page, one item per signature and system: the stave-start parser files what it
// reads at the stave starts and after barlines (AddTimeSignature), the page pass adds what its classifiers
// find inside the staves (RecognizePage) and merges both, the covered stems go (RemoveCoveredStems), and
// at the end the items are filed into the page result, except a cautionary signature at the end of a
// system.
class CLocMgrTimeSign : public CLocMgr {
public:
    // The signature's box on one stave.
    struct TTimeSignBox {
        TPixelRect rect;
        uint8_t fromPagePass = 0; // 1: found by the page pass, 0: given by the stave-start parser
    };

    // One time signature of a system. The base's stave is the stave where it was first found and its
    // rectangle the union of all boxes; value holds numerator << 8 | denominator.
    struct TTimeSignData : TLocMgrData {
        int32_t numerator = 0;   // 0 for the common-time and cut-time signs
        int32_t denominator = 0; // with numerator 0: 4 common time, 2 cut time
        std::vector<TTimeSignBox> boxes;

        TPixelRect Bounds() const { return TPixelRect{left, top, right, bottom}; }
        // Appends a box and grows the bounds over it.
        void AddBox(const TPixelRect& rect, uint8_t fromPagePass);
        // True when every box was found by the page pass.
        bool AllFromPagePass() const;
    };

    using CLocMgr::CLocMgr;

    // Files a reading of the stave-start parser. With newItem, or when no item exists yet, a new item
    // (stave, rect, the values, one parser box) is appended; otherwise the rect joins the last item as a
    // parser box when that item holds the same values, and nothing happens when it does not.
    void AddTimeSignature(bool newItem, int stave, const TPixelRect& rect, int numerator, int denominator);
    // The page pass: scans the staves for digit pairs and the common-time and cut-time signs, decided by
    // the symbol classifier's time-signature nets, appends what they accept as new items and merges every
    // item with the later items of its system. The nets are the hub's classifier library unless a
    // classifier is set.
    void RecognizePage();
    // The classifier the page pass asks in place of the hub's library (null: the library); not owned.
    void SetClassifier(ITimeSignClassifier* classifier) { m_classifier = classifier; }
    // Files a reading of the page pass into its list of readings: it joins the first reading of the same
    // system whose bounds overlap the box in x and whose values are equal, else it starts a new one.
    void FilePagePassReading(std::vector<TTimeSignData>& readings, int stave, const TPixelRect& box,
                             int numerator, int denominator) const;
    // Appends the page pass's readings as new items, except one seen on a lone stave of a system of several,
    // away from the stave's end, where no item of the system overlaps it, and merges all items (the end of
    // RecognizePage).
    void AddPagePassReadings(std::vector<TTimeSignData> readings);
    // Removes every stem of every stave whose box overlaps a box of any item.
    void RemoveCoveredStems();
    // Merges the items (page order): items of one system whose bounds overlap in x are joined when they
    // hold the same values (the later item's boxes that overlap none of the earlier's join it) and
    // otherwise the weaker is removed: an item found only by the page pass beats one with a parser box,
    // else more boxes win, else the earlier.
    void MergeItems();

    TTimeSignData& GetTimeSign(int i);

    // Files item i with the page result's time-signature builder, unless it is the rightmost item of its
    // system and reaches into the last stave height of its stave (a cautionary signature before the next
    // system). Throws std::out_of_range for an index outside the items.
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
    // Paints every box of every item.
    void CollectAreas(CLocUsedArea& usedArea) override;

private:
    // The system index of the stave (-1 when it has none or no hub).
    int SystemOf(int stave) const;
    // The hub's staves in the system (0 without a hub).
    int CountSystemStaves(int system) const;
    // The item reaches into the last stave height of its stave (where a cautionary signature stands).
    bool ReachesIntoStaveEnd(const TTimeSignData& item) const;
    // A page-pass reading seen on one stave of a system of several, away from the stave's end, where no item
    // of the system overlaps it.
    bool IsLoneStaveReading(const TTimeSignData& reading) const;

    ITimeSignClassifier* m_classifier = nullptr;
};
