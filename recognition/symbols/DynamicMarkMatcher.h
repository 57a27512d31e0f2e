#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <span>

#include "recognition/engine/Box.h"
#include "recognition/symbols/Symbol.h"

class CLocPageHub;
class CPedalPed;
class CPedalStar;
class CRleImage;
class CStaveLineModel;
struct TStave;
struct TStaveTable;

// The rows a mark's fit may take in: from top to bottom (exclusive); the whole page by default.
struct TFitRowBounds {
    int64_t top = INT64_MIN;
    int64_t bottom = INT64_MAX;
    // The columns the fit may not grow past (left inclusive, right exclusive).
    int64_t left = INT64_MIN;
    int64_t right = INT64_MAX;
};

// The dispatcher's dynamics and pedal matcher. It fits a candidate box between the staves to its glyph,
// measures the glyph's moment invariants and offers the box to the dynamics recognisers and, when pedal marks
// are searched, to the two pedal recognisers, in a fixed chain; the best scoring recogniser files it. A fit
// that none takes, or that outgrows the limit, may hold two marks that touch: it is cut at its neck row and
// the parts are tried apart. A box inside one already seen, or meeting a mark already found, is refused at
// once. Lives for one dispatcher pass; its list of boxes seen goes with it.
class CDynamicMarkMatcher {
public:
    // The recognisers the matcher asks, in chain order: the thirteen dynamics (pppp, ppp, pp, p, mp, fp, mf,
    // f, ff, fff, ffff, sf, sfz), then "Ped." and the release star. A null entry is never asked.
    struct TRecognisers {
        std::array<CSymbol*, 13> dynamics{};
        CPedalPed* ped = nullptr;
        CPedalStar* star = nullptr;
    };
    // The hub's own recognisers.
    static TRecognisers HubRecognisers(CLocPageHub& hub);

    // buffer: the dispatcher's band buffer, used for the projections while the matcher lives. Binds every
    // dynamics and pedal recogniser of the hub to the page; the destructor unbinds them.
    CDynamicMarkMatcher(CLocPageHub& hub, const CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                        const TStaveTable& staves, std::span<int16_t> buffer);
    // The same with other recognisers than the hub's; the hub still gives the pedal-mark setting and the
    // classifier library.
    CDynamicMarkMatcher(CLocPageHub& hub, const CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                        const TStaveTable& staves, std::span<int16_t> buffer,
                        const TRecognisers& recognisers);
    ~CDynamicMarkMatcher();
    CDynamicMarkMatcher(const CDynamicMarkMatcher&) = delete;
    CDynamicMarkMatcher& operator=(const CDynamicMarkMatcher&) = delete;

    // Whether box on stave `stave` holds a dynamics or pedal mark; when it does, box becomes the mark's
    // fitted box (both marks' when a cut filed two) and the mark is filed with its recogniser.
    bool Test(TBox& box, int stave);

    // How far a box may grow while it is fitted, in line spacings: a dynamics mark, and the wide "Ped." some
    // engravings print (4.2 spacings), fitted again when the first fit outgrew the first limit.
    static constexpr double kGrowthLimitSpacings = 4.0;
    static constexpr double kPedalGrowthLimitSpacings = 4.5;

    // Fits box (right and bottom exclusive) to the glyph inside it, clipping it to the page first; false when
    // it cannot be fitted (box then holds the fit as far as it went) or outgrows the growth limit.
    bool FitBox(TPixelRect& box, int stave, double growthLimitSpacings = kGrowthLimitSpacings,
                TFitRowBounds rows = {}) const;
    // The row where a box holding two marks that touch, one above the other, is cut: the row of least ink at
    // least a spacing from its top and bottom, when that ink is a thin contact (nearest the middle among
    // equals); -1 when there is none.
    int FindNeckRow(const TPixelRect& box, int stave) const;
    // The columns of a grown box left once thin ink running in from either side is stripped: a beam, a
    // stave line or a slur that meets a mark sideways is a run of columns, reaching the box's edge, that
    // hold little ink and at most half the ink of the box's fullest column. The box itself when no such
    // run is at least a spacing long.
    TPixelRect StripSideContact(const TPixelRect& box, int stave) const;
    // The features of box, measured as the recognisers compare them.
    TMarkFeatures ComputeFeatures(const TPixelRect& box) const;
    // The square box, widened by an eighth on every side, that the pedal network reads.
    static TBox PedalNetBox(const TBox& box);

    int GetTestCount() const { return m_tests; }
    int GetRepeatCount() const { return m_repeats; }
    // The features of the last fitted box.
    const TMarkFeatures& GetFeatures() const { return m_features; }

private:
    static constexpr int kChainLength = 15;
    static constexpr int kPed = 13;  // chain index of the "Ped." recogniser
    static constexpr int kStar = 14; // chain index of the release star

    // The manager at chain index k (null when the entry is empty).
    CSymbol* Recogniser(int k) const;
    // The score recogniser k gives box with the features; -1 for no match or an empty entry.
    int Ask(int k, const TPixelRect& box, int stave, const TMarkFeatures& features) const;
    // True when box lies wholly inside a box already seen on the stave.
    bool IsSeen(const TPixelRect& box, int stave) const;
    // True when some recogniser of the chain holds an item meeting box, a shared edge included.
    bool MeetsFoundMark(const TPixelRect& box) const;
    // The stave a dynamic found near stave `stave` belongs to: the stave above when the mark lies in the
    // gap between that stave and `stave` within one system, else `stave`.
    int DynamicsStave(const TPixelRect& box, int stave) const;
    // A box whose fit outgrew the growth limit of the dynamics, fitted again under the wider limit of the
    // pedal marks and offered to them alone (when they are searched); when one files it, box becomes its fit.
    bool TestWidePedalMark(const TPixelRect& rect, int stave, TBox& box);
    // Offers a fitted box to the pedal marks alone and files it with the winner when the pedal network
    // names the same sign; box then becomes the fit.
    bool FilePedalFit(const TPixelRect& fitted, int stave, TBox& box);
    // Asks the chain about a fitted box and files it with the winner; box becomes the filed fit. A part cut
    // from touching ink (cutPart) is not filed as a lone p or an fp.
    bool FileFit(const TPixelRect& fitted, int stave, TBox& box, bool cutPart = false);
    // A box whose fit grew over two marks that touch (a dynamic resting on a "Ped.", a letter's tail on a
    // lyric below, a stem's end on a letter) is cut at its neck row; each part is fitted again on its side of
    // the cut and offered to the chain. A part read as a lone p or an fp is not filed: a stem and its flag
    // cut from their head read as a p, and a trill's "tr" cut from its note, or a pp keeping a stub of the
    // lyric it touched, as an fp. True when a part is filed; box becomes the filed parts' union.
    bool TestTouchingMarks(const TPixelRect& grown, int stave, TBox& box);
    // A box whose fit grew along thin ink that meets the mark sideways (a beam or line of the stave below
    // running into a release star or a "Ped.") is fitted again between the stripped columns and offered to
    // the pedal marks alone (when they are searched): offered to the dynamics, such parts gave an extra
    // mark and found none more. True when the part is filed; box becomes its fit.
    bool TestSideContact(const TPixelRect& grown, int stave, TBox& box);
    // Whether the pedal network takes the fitted box for the pedal mark of chain index k.
    bool PedalNetAgrees(const TPixelRect& box, int k) const;

    // FitBox's walks on the page: whether the column (row) is white over the rows (columns) of the box;
    // whether the row above the box holds ink that counts; the growth of each side while the line beside it
    // holds ink, false when the box outgrows the limit.
    bool IsColumnWhite(int x, const TPixelRect& box) const;
    bool IsRowWhite(int y, const TPixelRect& box) const;
    bool CountsAsInkAbove(const TPixelRect& box, int sp) const;
    bool GrowRight(TPixelRect& box, int64_t limit, int64_t rightBound = INT64_MAX) const;
    bool GrowLeft(TPixelRect& box, int64_t limit, int64_t leftBound = INT64_MIN) const;
    bool GrowDown(TPixelRect& box, int64_t limit, int64_t bottomBound) const;
    // The row a box in the gap above stave `own` may not grow into: the top edge of that stave's top line,
    // when the stave is not its system's first and the box starts above the line; else no bound (INT64_MAX).
    int64_t GapFloor(const TPixelRect& box, const TStave& own) const;
    bool GrowUp(TPixelRect& box, int64_t limit, int sp, int64_t topBound = INT64_MIN) const;

    CLocPageHub& m_hub;
    const CRleImage& m_rleImage;
    const CStaveLineModel* m_staveLineModel;
    const TStaveTable& m_staves;
    std::span<int16_t> m_buffer;
    TRecognisers m_recognisers;
    CSymbol m_seen; // the boxes already seen, stave and rectangle
    int m_tests = 0;
    int m_repeats = 0;
    TMarkFeatures m_features;
    int m_limit = 80; // a winning score must lie below this
};
