#pragma once

#include <vector>

#include "recognition/notes/LocBeamPage.h"
#include "recognition/symbols/LocMgr.h"

// The beam manager of a page: the beam groups that join the stems of each stave, in the order of their
// lines' left ends. Its groups are built at the end of the stem stages and turned into beams of the page
// result when the page is applied.
//
// Today the group building, painting and application come with beam recognition: Finish builds no group
// and ApplyAll and MarkBeamAreas leave the page as it is.
class CLocMgrBeam : public CLocMgr {
public:
    using CLocMgr::CLocMgr;

    // Takes stem index stem of the stave out of every group (groups left without stems go) and moves the
    // group's later stems of that stave down one index, as the stave's stem table does.
    void RemoveStem(int stave, int stem);
    // After a stem was inserted at index stem of the stave's stem table: every reference of that stave to a
    // later stem moves up one index, and so does a reference to stem itself, unless onlyBottomEnd is set and
    // the reference is to the stem's top end (the inserted stem split off the bottom end's part).
    void ShiftStems(int stave, int stem, bool onlyBottomEnd);
    // The clean-up of the groups after the stem stage: the stems whose beam sits at the other end than the
    // group's prevailing stems search their levels again. Does nothing today: it comes with beam recognition.
    void RecheckMinorityStems();
    // Builds the groups from the stems' beam traces. Today it builds none.
    void Finish() override;
    // Creates the page result's beams of every group. Today there is nothing to create.
    void ApplyAll(CRecogPageResult& pageResult, int cursor) override;
    // Frees the groups, then the base's items.
    void RemoveAll() override;
    // Paints each beam as a sloped band into the used-area mask. Today there is nothing to paint.
    void MarkBeamAreas(CLocUsedArea& usedArea);
    // Adds a group in the order of its line's left end (after the groups that start at the same x).
    void AddGroup(const CLocBeamPage& group);
    int GetGroupCount() const { return int(m_groups.size()); }
    // Group i; throws CLocExc_BadNum(i) outside 0 .. count - 1.
    const CLocBeamPage& GetGroup(int i) const;

private:
    std::vector<CLocBeamPage> m_groups;
};
