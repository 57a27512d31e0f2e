#pragma once

#include "recognition/symbols/LocMgr.h"

// The dynamics recognisers of a page, one per mark from pppp to sfz. Each is a manager of the marks it
// accepts. Today they keep the base behaviour and nothing files them: the dynamics recognition comes with its
// own work.
class CDynamicSymbol : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};

#define QUILLORA_DYNAMIC_SYMBOL(Name)                                                                        \
    class Name : public CDynamicSymbol {                                                                     \
    public:                                                                                                  \
        using CDynamicSymbol::CDynamicSymbol;                                                                \
    };

QUILLORA_DYNAMIC_SYMBOL(CDynamicPPPP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicPPP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicPP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicMP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicFP)
QUILLORA_DYNAMIC_SYMBOL(CDynamicMF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicFF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicFFF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicFFFF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicSF)
QUILLORA_DYNAMIC_SYMBOL(CDynamicSFZ)

#undef QUILLORA_DYNAMIC_SYMBOL
