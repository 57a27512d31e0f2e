#pragma once

#include "recognition/symbols/LocMgr.h"

// The two pedal-mark recognisers of a page, "Ped." and the release star. Each is a manager of the marks it
// accepts. Today they keep the base behaviour and nothing files them: the pedal-mark recognition comes with
// its own work.
class CPedalPed : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};

class CPedalStar : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};
