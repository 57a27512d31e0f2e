#pragma once

#include <vector>

#include "recognition/notes/LocStem.h"

class CLocStaveParams;

// The search for heads that a stem's head tries missed: at the staff positions along the stem that the
// tries do not cover and at the ledger lines the stem reaches, a head left and right of the stem, checked by
// the head test and confirmed by the notes-on-stems classifiers. It keeps no state between calls.
class CLocStaffHeadSearch {
public:
    // At most 16 heads are answered.
    static constexpr int kMaxHeads = 16;

    CLocStaffHeadSearch(const CLocStem& stem, const TLocHeadTry* triesBegin, const TLocHeadTry* triesEnd,
                        CLocStaveParams& params);
    // Appends the heads found (box, side 0 left of the stem or 1 right, staff position code) to out and
    // answers how many. The search comes with the beam and ledger-line stages: today it finds nothing.
    int Run(std::vector<TLocHeadTry>& out);

private:
    const CLocStem& m_stem;
    const TLocHeadTry* m_triesBegin;
    const TLocHeadTry* m_triesEnd;
    CLocStaveParams& m_params;
};
