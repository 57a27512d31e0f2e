#include "recognition/notes/LocBeamRuns.h"

#include "recognition/notes/LocBeamPage.h"

CLocBeamRuns::CLocBeamRuns(const CLocBeamPage* group, int level)
    : m_group(group), m_level(level), m_stems(std::make_shared<std::vector<const CLocStem*>>()) {
    CollectStems();
    FindRun(0, m_first, m_end);
}

void CLocBeamRuns::Next() {
    FindRun(m_end, m_first, m_end);
}

bool CLocBeamRuns::Differs(const CLocBeamRuns& other) const {
    return m_group != other.m_group || m_level != other.m_level || m_first != other.m_first ||
           m_end != other.m_end;
}

// Built with the beam groups: the list stays empty.
void CLocBeamRuns::CollectStems() {}

// Built with the beam groups: no run.
void CLocBeamRuns::FindRun(int, int& first, int& end) const {
    first = end = int(m_stems->size());
}

// Built with the beam groups: no segment.
TLocSegment CLocBeamRuns::GetSegment() const {
    return TLocSegment{};
}
