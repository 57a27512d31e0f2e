#pragma once

#include "recognition/symbols/Symbol.h"

// The sustain-pedal signs between the staves, "Ped." and the release star. Both take part in the dynamics
// and pedal matcher's chain (when pedal marks are searched) and file their marks as pedal chunks.
class CPedalSymbol : public CSymbol {
public:
    using CSymbol::CSymbol;

    // Sorts the items and adds a pedal mark of the class's kind (1 "Ped.", 0 the release star) for each.
    void ApplyAll(CRecogPageResult& pageResult, int cursor) override;
    // The first item meeting rect (a shared edge included); rect becomes its rectangle.
    bool FindOverlap(TPixelRect& rect) const { return FindOverlapping(rect) >= 0; }

protected:
    virtual int GetPedalKind() const = 0;
    // The line spacing of stave `stave` of the bound table; 0 when there is none.
    int Spacing(int stave) const;
    // True when the box's last row lies above the top line of stave `stave` (a valid index of the bound
    // table) at the box's centre column.
    bool LiesAboveStave(int stave, const TPixelRect& box) const;
    // True when stave `stave` (a valid index of the bound table) is not its system's first and the box's
    // last row lies on its top line or at most half a spacing above it: the pedal marks of a lower stave
    // written in the gap above it.
    bool RestsOnStaveInSystem(int stave, const TPixelRect& box) const;
    // The box clipped to the bound page; empty when nothing is bound or nothing is left.
    TPixelRect ClipToPage(const TPixelRect& box) const;
};

class CPedalPed : public CPedalSymbol {
public:
    explicit CPedalPed(CLocPageHub* hub);
    // The score of a "Ped." sign, or -1. The base Classify stays unmatched: the matcher asks this one
    // (virtual so that a stand-in can answer for the sign).
    virtual int ClassifyPed(const TPixelRect& box, int stave, const TMarkFeatures& features);

protected:
    int GetPedalKind() const override { return 1; }
};

class CPedalStar : public CPedalSymbol {
public:
    explicit CPedalStar(CLocPageHub* hub);
    int Classify(const TPixelRect& box, int stave, const TMarkFeatures& features) override;

protected:
    int GetPedalKind() const override { return 0; }
};
