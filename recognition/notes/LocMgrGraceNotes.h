#pragma once

#include "recognition/symbols/LocMgr.h"

// The grace notes of a page, one item per grace group beside a stem, filed by the stems' grace-note test.
// Today its items are applied as the base applies them (nothing is created): the grace-note test and the
// creation of grace notes in the page result come with note recognition.
class CLocMgrGraceNotes : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};
