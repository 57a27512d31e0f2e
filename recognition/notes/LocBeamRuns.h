#pragma once

#include <memory>
#include <vector>

#include "recognition/engine/LocSegment.h"

class CLocBeamPage;
class CLocStem;

// Walks the runs of neighbouring stems of one beam group that one beam level joins, left to right. Level 0
// gives every stem of the group as one run; a level k > 0 walks the stems hanging below the beam line and
// -k those standing above it, |k| counting the beams from the stem end (0 nearest). Copies share the stem
// list.
class CLocBeamRuns {
public:
    CLocBeamRuns(const CLocBeamPage* group, int level);

    // Moves to the next run.
    void Next();
    // True when group, level or the current run differ (walk until Differs(end) is false).
    bool Differs(const CLocBeamRuns& other) const;
    // The beam piece of the current run at the iterator's level; all zero when there is none.
    TLocSegment GetSegment() const;

    int GetFirst() const { return m_first; }
    int GetEnd() const { return m_end; }
    // The stems of the group (of the iterator's side), sorted by their left edge.
    const std::vector<const CLocStem*>& GetStems() const { return *m_stems; }

private:
    friend class CLocBeamPage;

    void CollectStems();
    void FindRun(int start, int& first, int& end) const;

    const CLocBeamPage* m_group = nullptr;
    int m_level = 0;
    int m_first = 0;
    int m_end = 0;
    std::shared_ptr<std::vector<const CLocStem*>> m_stems;
};
