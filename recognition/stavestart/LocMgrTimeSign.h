#pragma once

#include "recognition/symbols/LocMgr.h"

// The time signatures found inside the staves, filed by the time-signature scan of the stave-start
// recognition. Today nothing files them and the manager keeps the base behaviour: its two passes and its
// application come with the stave-start readers. Its GetMaxOverlap already answers whether a box lies on a
// filed time signature.
class CLocMgrTimeSign : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};
