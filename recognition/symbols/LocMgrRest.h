#pragma once

#include <cstdint>

#include "recognition/engine/PixelRect.h"
#include "recognition/symbols/LocMgr.h"

struct TBox;

// The rests of a page. The dispatcher and the classifier pass file candidates through AddRest, which folds
// the pieces of one rest into one item; applying an item looks for a fermata and augmentation dots beside
// the rest and creates the rest in the measure under its left edge.
class CLocMgrRest : public CLocMgr {
public:
    struct TRestItem : TLocMgrData {
        int32_t classCode = 0; // the classifier's class of the first candidate
        TPixelRect extra;      // the fermata found when the rest was applied; empty before
    };

    // Fermata answers of the mark detector: a fermata over the rest, one under it.
    static constexpr int kFermataAbove = 4;
    static constexpr int kFermataBelow = 8;

    using CLocMgr::CLocMgr;

    // Files a rest candidate of the rest kind (the note value: 2 whole, 3 half, 4 quarter, ...) unless an
    // item already holds it: a classifier rest piece next to a whole or half rest, the two halves of a split
    // rest, or a second find of the same rest.
    void AddRest(int stave, const TPixelRect& rect, int restKind, int classCode);
    // True when both corners of box lie inside the extra rectangle of an item, grown by half its width on
    // each side and half its height above and below.
    bool IsInsideExtraArea(const TBox& box) const;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;

    const TRestItem& GetRest(int n) const;

protected:
    // The questions the apply asks of the note code about the page around a rest. The dot test asks the dot
    // network, so it answers "no" while that network is not loaded.
    // The fermata at the rest (kFermataAbove or kFermataBelow with its box), 0 when none.
    virtual int FindFermata(const TPixelRect& rest, TPixelRect& fermata);
    // A dot between minSize and maxSize pixels inside the window.
    virtual bool FindDot(const TPixelRect& window, int minSize, int maxSize, TBox& dot);
    // Whether a found dot is a dot for a stave of the height.
    virtual bool PassesDotTest(const TBox& dot, int staveHeight);
    // A dot in the box beside the rest (the second, wider search).
    virtual bool FindDotBeside(const TBox& box);

private:
    int CountDots(const TRestItem& item, int spacing, int staveHeight);
};
