#pragma once

#include "recognition/symbols/LocMgr.h"

// The key signatures found inside the staves (key changes), filed by the key-signature recognisers of the
// stave-start recognition. Today nothing files them and the manager keeps the base behaviour: its passes
// over the stems and its application come with the stave-start readers.
class CLocMgrKeySign : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};
