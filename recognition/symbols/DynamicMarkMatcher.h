#pragma once

#include <cstdint>
#include <span>

#include "recognition/engine/Box.h"
#include "recognition/symbols/Symbol.h"

class CLocPageHub;
class CRleImage;
class CStaveLineModel;
struct TStaveTable;

// The dispatcher's dynamics and pedal matcher. It fits a candidate box between the staves to its glyph,
// measures the glyph's moment invariants and offers the box to the dynamics recognisers and, when pedal marks
// are searched, to the two pedal recognisers, in a fixed chain; the best scoring recogniser files it. A box
// inside one already seen, or meeting a mark already found, is refused at once. Lives for one dispatcher
// pass; its list of boxes seen goes with it.
class CDynamicMarkMatcher {
public:
    // buffer: the dispatcher's band buffer, used for the projections while the matcher lives. Binds every
    // dynamics and pedal recogniser of the hub to the page.
    CDynamicMarkMatcher(CLocPageHub& hub, const CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                        const TStaveTable& staves, std::span<int16_t> buffer);
    ~CDynamicMarkMatcher();
    CDynamicMarkMatcher(const CDynamicMarkMatcher&) = delete;
    CDynamicMarkMatcher& operator=(const CDynamicMarkMatcher&) = delete;

    // Whether box on stave `stave` holds a dynamics or pedal mark; when it does, box becomes the mark's
    // fitted box and the mark is filed with its recogniser.
    bool Test(TBox& box, int stave);

    // Fits box (right and bottom exclusive) to the glyph inside it; false when it cannot be fitted.
    bool FitBox(TPixelRect& box, int stave) const;
    // The features of box, measured as the recognisers compare them.
    TMarkFeatures ComputeFeatures(const TPixelRect& box) const;
    // The square box, widened by an eighth on every side, that the pedal network reads.
    static TBox PedalNetBox(const TBox& box);

    int GetTestCount() const { return m_tests; }
    int GetRepeatCount() const { return m_repeats; }

private:
    CLocPageHub& m_hub;
    const CRleImage& m_rleImage;
    const CStaveLineModel* m_staveLineModel;
    const TStaveTable& m_staves;
    std::span<int16_t> m_buffer;
    CSymbol m_seen; // the boxes already seen, stave and rectangle
    int m_tests = 0;
    int m_repeats = 0;
    int m_limit = 80;
};
