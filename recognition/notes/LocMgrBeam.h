#pragma once

#include "recognition/symbols/LocMgr.h"

// The beam manager of a page: the beam groups that join the stems of each stave. Its groups are built at the
// end of the stem stages and turned into beams of the page result when the page is applied.
//
// Today it holds no groups: the group building, removal, painting and application come with beam
// recognition, and until then every operation below leaves the page as it is.
class CLocMgrBeam : public CLocMgr {
public:
    using CLocMgr::CLocMgr;

    // Takes stem index stem of the stave out of every group (groups left without stems go). Today there are
    // no groups, so nothing changes.
    void RemoveStem(int stave, int stem);
    // Builds the groups from the stems' beam traces. Today it builds none.
    void Finish() override;
    // Creates the page result's beams of every group. Today there is nothing to create.
    void ApplyAll(CRecogPageResult& pageResult, int cursor) override;
    // Paints each beam as a sloped band into the used-area mask. Today there is nothing to paint.
    void MarkBeamAreas(CLocUsedArea& usedArea);
    // Number of groups; always 0 today.
    int GetGroupCount() const { return 0; }
};
