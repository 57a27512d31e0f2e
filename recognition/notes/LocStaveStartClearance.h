#pragma once

#include <vector>

#include "recognition/engine/Box.h"

class CLocPageHub;

// Whether a leftover candidate of the symbol dispatcher stands clear of the stave-start items (clefs, key
// and time signatures) of its stave. Held by the hub for its life; the hub's clean-up empties its list.
class CLocStaveStartClearance {
public:
    explicit CLocStaveStartClearance(CLocPageHub& hub) : m_hub(hub) {}

    // Evaluates the clearance test for a box inside the page on an existing stave, and answers false for
    // every candidate: the dispatcher's pass that asks removes no candidate.
    bool IsCandidateClear(const TBox& box, int stave);
    // True when no clef, key-signature or time-signature item of the stave shares a column with the box.
    bool IsClearOfStaveStartItems(const TBox& box, int stave) const;
    void Clear() { m_cleared.clear(); }
    const std::vector<TBox>& GetList() const { return m_cleared; }

private:
    CLocPageHub& m_hub;
    std::vector<TBox> m_cleared; // kept empty: the pass records nothing
};
