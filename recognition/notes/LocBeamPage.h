#pragma once

#include <array>
#include <cstdint>

#include "recognition/engine/Box.h"
#include "recognition/notes/LocBeamTrace.h"

class CBeamChunkData;
class CLocBeamRuns;
class CLocPageHub;
class CLocStaveParams;
class CLocStem;

// One stem of a beam group: the stave's number on the page, the stem's index in that stave's stem table and
// the end the beam sits at (0 top, 1 bottom). A free slot holds stave and stem -1.
struct TLocBeamStemRef {
    int32_t stave = -1;
    int32_t stem = -1;
    int32_t end = 0;
};

// One beam group of a page: the beam's line and the stems it joins (at most 32). A plain value record: the
// manager's array copies it whole. A stave's stem table runs right to left, so a larger stem index is a stem
// further left.
class CLocBeamPage {
public:
    static constexpr int kMaxStems = 32;

    CLocBeamPage() = default;
    // The line cleared and bound to the hub, every slot free.
    explicit CLocBeamPage(CLocPageHub* hub);

    // ---- Slots
    // Empties the stem slots (every slot free).
    void Reset();
    void SetLine(const TLocBeamTrace& trace) { line = trace; }
    // Fills the next slot and answers its index; with 32 stems held, -1 and nothing changes. Duplicates are
    // not checked (callers ask ContainsStem where it matters).
    int AddStem(int stave, int stem, int end);
    // Removes filled slot i (later slots move down, the freed last slot is free again).
    void RemoveStemAt(int i);
    // The filled slot i; these three throw CLocExc_BadNumStem(i) outside the filled slots.
    const TLocBeamStemRef& GetSlot(int i) const;
    void GetStemRef(int i, int& stave, int& stem, int& end) const;
    void SetStemRef(int i, int stave, int stem, int end);
    // True when a filled slot holds this stave and stem (the end is not compared).
    bool ContainsStem(int stave, int stem) const;
    // The first slot holding all three values, -1 when none.
    int FindStem(int stave, int stem, int end) const;
    // Adds every stem of other that this group lacks (same stave and stem), with other's end; stems past
    // the 32nd are left out.
    void MergeStems(const CLocBeamPage& other);
    // Orders the slots by stave ascending and, within a stave, stem index descending (left to right on the
    // page); equal keys keep their order.
    void SortStems();

    // ---- Queries over the stems
    // The stem record of filled slot i, through the hub.
    CLocStem& GetStemRecord(int i) const;
    // The stave most stems stand on (ties: the first met) and whether at least half of the stems have the
    // beam at their bottom end. Throws CLocExc_NoStemsInBeam for a group without stems.
    void GetPrevailingStem(int& stave, int& bottomEnd) const;
    // The stave the group's line and stem boxes lie on, or -1 when the page has no stave or a stave
    // boundary cuts them between 35 % and 65 % of their height.
    int GetHomeStave() const;
    // True when a stem with this box meets the group's beam within tolerance columns of its ends; end then
    // tells the end of the stem the beam sits at.
    bool StemMeetsBeam(const TBox& stemBox, int tolerance, int& end, const CLocStaveParams& params) const;
    // The runs of the stems that beam level `level` joins (0: all stems, > 0 hanging below the line, < 0
    // standing above it), and the exhausted iterator to compare against.
    CLocBeamRuns GetRuns(int level) const;
    CLocBeamRuns GetRunsEnd(const CLocBeamRuns& runs) const;

    TLocBeamTrace line;
    CBeamChunkData* beamData = nullptr; // the score beam ApplyAll made for the group
    int32_t stemCount = 0;
    int32_t tracedCount = 0; // stems that joined through their own beam traces
    std::array<TLocBeamStemRef, kMaxStems> stems{};
};

// The square of side max(width, height) centred on the box, grown by an eighth of the side on every side.
TBox SquareBoxAround(const TBox& box);
