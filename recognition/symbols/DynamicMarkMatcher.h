#pragma once

#include "recognition/engine/Box.h"

class CLocPageHub;
class CRleImage;
class CStaveLineModel;
struct TStaveTable;

// The dispatcher's dynamics and pedal matcher. Today it recognises nothing: every candidate is refused, so
// the dispatcher files no dynamics or pedal marks through it.
class CDynamicMarkMatcher {
public:
    CDynamicMarkMatcher(CLocPageHub& hub, CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                        const TStaveTable& staves);

    // Whether box on stave `stave` holds a dynamics or pedal mark; when it does, box becomes the mark's
    // fitted box. Answers false.
    bool Test(TBox& box, int stave);

private:
    CLocPageHub& m_hub;
};
