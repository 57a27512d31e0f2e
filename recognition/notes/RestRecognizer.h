#pragma once

#include <cstdint>
#include <span>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"

class CLocPageHub;
class CLocStave;
class CRleImage;
struct TPixelRect;
struct TStaveTable;

// Decides whether a candidate box of the symbol dispatcher is a rest: block rests (whole and half) by their
// solid block against the stave lines, quarter to thirty-second rests by their shape tests, and a second
// opinion from the rests net for what the dispatcher leaves over.
class CRestRecognizer {
public:
    // hub, rleImage, staves: the page's hub, run-length page and stave table; scratch: the dispatcher's band
    // buffer (one entry per page column). None is owned.
    CRestRecognizer(CLocPageHub& hub, CRleImage& rleImage, const TStaveTable& staves,
                    std::span<int16_t> scratch);

    // True when rect (right and bottom exclusive) holds a rest of stave `stave`: code is the rest code 2 to 7
    // (0 when refused); rect becomes the fitted box for the shape tests. confidence is the last shape score
    // x 100, 0 when no shape test scored.
    bool Recognize(TPixelRect& rect, int stave, int& code, int& confidence);
    // The rests net's opinion of box on stave: the net's record with the candidate's box, or an all-zero
    // record when refused; code the rest code 2 to 7 or 15.
    sagacor::SymbolData ConfirmWithRestsNet(const TBox& box, const CLocStave& stave, int& code);

private:
    CLocPageHub& m_hub;
    CRleImage& m_rleImage;
    const TStaveTable& m_staves;
    std::span<int16_t> m_scratch;
};
