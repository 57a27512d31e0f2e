#pragma once

#include "recognition/engine/PixelRect.h"
#include "recognition/symbols/LocMgr.h"

// The key signatures found inside the staves (key changes), filed by the key-signature recognisers of the
// stave-start recognition. Today nothing files them and the manager keeps the base behaviour: its passes
// over the stems and its application come with the stave-start readers.
class CLocMgrKeySign : public CLocMgr {
public:
    using CLocMgr::CLocMgr;

    // Files a key the stave-start parser read (flats: 1 for flats, 0 for sharps). Keeps nothing today: the
    // key records come with the key-signature manager.
    void AddKey(int /*stave*/, int /*flats*/, int /*count*/, const TPixelRect& /*box*/) {}
};
