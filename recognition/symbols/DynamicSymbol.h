#pragma once

#include <cstdint>
#include <span>

#include "recognition/symbols/Symbol.h"

// The dynamics recognisers of a page, one per mark from pppp to sfz; each is the manager of the marks it
// accepts. A recogniser first checks the box's size against the stave's line spacing, then the distance of
// its moment invariants to the mark's references, and only then the costly letter-shape tests that confirm
// the letters (the stem and bowl of a p, the three stems of an m, the hooked stroke of an f, the s of sf).
class CDynamicSymbol : public CSymbol {
public:
    using CSymbol::CSymbol;

    // Sorts the items and adds a dynamics mark of the class's kind for each one.
    void ApplyAll(CRecogPageResult& pageResult, int cursor) override;

    // The page result's dynamics kind of a tool id; -1 for a tool id without one (sf and sfz).
    static int KindOfToolId(int32_t toolId);

protected:
    // A black run or white gap of one row or column: [start, end), end exclusive.
    struct TRun {
        int start = 0;
        int end = 0;
        bool black = false;
    };

    // Defined in DynamicSymbol.cpp: the page reads shared by the letter tests.
    // The line spacing of stave `stave` of the bound table; 0 when there is none.
    int Spacing(int stave) const;
    // The box clipped to the page and the stave's spacing; false when no page is bound, the box leaves the
    // page or the stave has no spacing.
    // The box clipped to the page and its stave's line spacing; false when nothing is left, the stave has no
    // spacing, or the box is narrower than minWidth or lower than minHeight spacings.
    bool PrepareBox(const TPixelRect& in, int stave, TPixelRect& box, int& sp, double minWidth = 0,
                    double minHeight = 0) const;
    // The score of a feature distance under the class's limit: the distance truncated, -1 above the limit.
    int ScoreOfDistance(double distance) const;
    // The run of row y (column x) holding x (y). A white gap with no black after it reaches the page's edge;
    // a position outside the page gives an empty gap at the position.
    TRun RowRun(int x, int y) const;
    TRun ColumnRun(int x, int y) const;
    // Black pixels per row (column) of the box into the bound buffer; an empty span when the box is empty,
    // leaves the page or does not fit the buffer.
    std::span<const int16_t> ProjectRows(const TPixelRect& box) const;
    std::span<const int16_t> ProjectColumns(const TPixelRect& box) const;
    // The first black pixel of row y at or right of x, before limit; limit when there is none.
    int FirstBlackInRow(int x, int y, int limit) const;

    // Defined in DynamicLetterTests.cpp: the letter-shape tests on a box (right and bottom exclusive, inside
    // the page) with the line spacing sp.
    bool TestP(const TPixelRect& box, int sp) const;
    bool TestM(const TPixelRect& box, int sp) const;
    bool TestF(const TPixelRect& box, int sp) const;
    // The p part of an fp: the box narrowed to its p; false when the narrowing leaves nothing.
    bool NarrowFp(const TPixelRect& box, int sp, TPixelRect& pPart) const;
    // The column projection from the box's left edge to x must not rise by more than sp from one column to
    // the next.
    bool TestColumnRise(const TPixelRect& box, int x, int sp) const;
    // The s of an sf, traced from the box's left part.
    bool TestS(const TPixelRect& box, int sp) const;
    // The column of pp's split between its two p's.
    int FindPpSplit(const TPixelRect& box) const;

    // Defined in DynamicSymbol.cpp: the projection tests of f and ff.
    bool TestFProjections(const TPixelRect& box, int sp) const;
    bool TestFfProjections(const TPixelRect& box) const;
};

#define QUILLORA_DYNAMIC_SYMBOL(Name)                                                                        \
    class Name : public CDynamicSymbol {                                                                     \
    public:                                                                                                  \
        explicit Name(CLocPageHub* hub);                                                                     \
        int Classify(const TPixelRect& box, int stave, const TMarkFeatures& features) override;              \
    };

// The four marks no engraving of ours prints keep the base Classify: they never match.
#define QUILLORA_UNMATCHED_DYNAMIC(Name)                                                                     \
    class Name : public CDynamicSymbol {                                                                     \
    public:                                                                                                  \
        explicit Name(CLocPageHub* hub) : CDynamicSymbol(hub, 0, {}, 20) {}                                  \
    };

QUILLORA_UNMATCHED_DYNAMIC(CDynamicPPPP)
QUILLORA_UNMATCHED_DYNAMIC(CDynamicPPP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicPP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicMP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicFP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicMF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicFF)
QUILLORA_UNMATCHED_DYNAMIC(CDynamicFFF)
QUILLORA_UNMATCHED_DYNAMIC(CDynamicFFFF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicSF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicSFZ)

#undef QUILLORA_DYNAMIC_SYMBOL
#undef QUILLORA_UNMATCHED_DYNAMIC
