#pragma once

#include <vector>

#include "recognition/notes/LocBeamPage.h"
#include "recognition/symbols/LocMgr.h"

class CLocStaveParams;

// The beam manager of a page: the beam groups that join the stems of each stave. Finish builds them from the
// beam traces the stems carry (in the order of their lines' left ends) and refines them; MarkBeamAreas
// paints them into the used-area mask and ApplyAll turns each into a beam of the page result, filing the
// chords of its stems.
class CLocMgrBeam : public CLocMgr {
public:
    using CLocMgr::CLocMgr;

    // ---- Group building, painting and filing
    // Builds the groups from the stems' beam traces, then runs the eight refinement stages.
    void Finish() override;
    // Creates one beam of the page result per group and files every stem of it as a chord on that beam.
    void ApplyAll(CRecogPageResult& pageResult, int cursor) override;
    // Frees the groups, then the base's items.
    void RemoveAll() override;
    // Paints each beam as a sloped band between neighbouring stems into the used-area mask.
    void MarkBeamAreas(CLocUsedArea& usedArea);
    // The clean-up of the groups after the stem stage: the stems whose beam sits at the other end than the
    // group's prevailing stems search their levels again.
    void RecheckMinorityStems();

    // ---- Stem table edits
    // Takes stem index stem of the stave out of every group (groups left without stems go) and moves the
    // group's later stems of that stave down one index, as the stave's stem table does.
    void RemoveStem(int stave, int stem);
    // After a stem was inserted at index stem of the stave's stem table: every reference of that stave to a
    // later stem moves up one index, and so does a reference to stem itself, unless onlyBottomEnd is set and
    // the reference is to the stem's top end (the inserted stem split off the bottom end's part).
    void ShiftStems(int stave, int stem, bool onlyBottomEnd);

    // ---- Group access
    // Adds a group in the order of its line's left end (after the groups that start at the same x).
    void AddGroup(const CLocBeamPage& group);
    int GetGroupCount() const { return int(m_groups.size()); }
    // Group i; throws std::out_of_range outside 0 .. count - 1.
    const CLocBeamPage& GetGroup(int i) const;
    CLocBeamPage& GetGroup(int i);
    // The left or right end of group i's line: 0, or -1 (outputs untouched) outside the array.
    int GetGroupStart(int i, int& x, int& y) const;
    int GetGroupEnd(int i, int& x, int& y) const;
    // The parameters of the stave of group i's first stem; stave 0's when that stave cannot be had.
    CLocStaveParams& GetGroupParams(int i);

private:
    // The collection and refinement tests drive the steps one at a time.
    friend class BeamRefineTest;
    friend class BeamManagerTest;

    // ---- Collection
    // The groups from the stems' beam traces, before any refinement.
    void CollectGroups();
    void AddStemBeams(CLocStem& stem, CLocStaveParams& params, int stave, int index);
    void NewGroup(const TLocBeamTrace& trace, int stave, int stem, int end);
    // Moves group j to its place by line.x0 after its line changed or it was appended.
    void ResortGroup(int j);
    // Removes group j; later groups move down.
    void RemoveGroup(int j);

    // ---- Refinement stages, in the order Finish runs them
    void AttachCrossingStems();
    void JoinBrokenStems();
    void MergeJoinedGroups();
    void TrimToStems();
    void DropAndJoinGroups();
    void UnifyBeamThickness();
    void ReestimateBeamCounts();
    void VerifyStems();

    // ---- Companions of the refinement
    bool HasFreeHead(int end, const CLocStem& copy, int stave);
    TBox FindHeadRegion(int stave, int stem, bool towardsBottom);
    int CollectStemsInBox(const TBox& box, int stave, std::vector<int>& list);
    bool MergeStemFragments(int stave, int stem, TBox& box, int end);
    bool GroupContains(const CLocBeamPage& g, const CLocBeamPage& h);
    bool JoinOverlapping(CLocBeamPage& g, CLocBeamPage& h, bool& absorbedIsFirst);
    void ExtendToStems(CLocBeamPage& g);

    std::vector<CLocBeamPage> m_groups;
};
