#include "recognition/notes/LocBeamRuns.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// The end of the stem the beam sits at: the bottom end (1) when the stem's centre lies above the line, else
// the top end (0).
int BeamEnd(const CLocStem& stem, const TLocBeamTrace& line) {
    const int cx = (stem.stemBox.left + stem.stemBox.right) / 2;
    const int cy = (stem.stemBox.top + stem.stemBox.bottom) / 2;
    return cy < line.GetY(cx) ? 1 : 0;
}

// One end of a run's beam piece: the column and the rows of the level there.
struct TRunEnd {
    int x = 0;
    int yA = 0;
    int yB = 0;
};

} // namespace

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

void CLocBeamRuns::CollectStems() {
    if (m_group == nullptr || m_group->stemCount < 2)
        return;
    const TLocBeamTrace& line = m_group->line;
    const int count = std::min<int>(m_group->stemCount, CLocBeamPage::kMaxStems);
    for (int i = 0; i < count; ++i) {
        const CLocStem& stem = m_group->GetStemRecord(i);
        const bool hangsBelow = BeamEnd(stem, line) == 0;
        if (m_level == 0 || (m_level > 0) == hangsBelow)
            m_stems->push_back(&stem);
    }
    std::stable_sort(m_stems->begin(), m_stems->end(),
                     [](const CLocStem* a, const CLocStem* b) { return a->stemBox.left < b->stemBox.left; });
}

void CLocBeamRuns::FindRun(int start, int& first, int& end) const {
    const int n = int(m_stems->size());
    if (m_level == 0) {
        first = start == 0 ? 0 : n;
        end = n;
        return;
    }
    // Stems hanging below the line (level > 0) carry the beam at their top end, those standing above it at
    // their bottom end.
    const int level = std::abs(m_level);
    const int stemEnd = m_level < 0 ? 1 : 0;
    auto holds = [&](int i, int side) {
        int x = 0, y0 = 0, y1 = 0;
        return (*m_stems)[size_t(i)]->GetBeamLevelSpan(stemEnd, side, x, y0, y1, level);
    };
    for (int i = std::max(start, 0); i < n; ++i) {
        if (!holds(i, 1) && !holds(i, 0))
            continue;
        first = i;
        end = i + 1;
        while (end < n && holds(end, 0))
            ++end;
        return;
    }
    first = end = n;
}

TLocSegment CLocBeamRuns::GetSegment() const {
    const int n = int(m_stems->size());
    if (m_group == nullptr || m_first >= n || m_end <= m_first)
        return TLocSegment{};
    const TLocBeamTrace& line = m_group->line;
    const CLocPageHub* hub = line.hub;
    if (hub == nullptr)
        return TLocSegment{};
    // The partial beams stick out one spacing beyond their stem.
    int stave = -1, stem = -1, stemEnd = 0;
    m_group->GetStemRef(m_group->stemCount / 2, stave, stem, stemEnd);
    const int u = hub->GetLineSpacing(stave);
    const int level = std::abs(m_level);
    // Moves a level's rows dx columns along the beam.
    auto along = [&](TRunEnd& at, int dx) {
        const int shift = line.GetY(at.x + dx) - line.GetY(at.x);
        at.x += dx;
        at.yA += shift;
        at.yB += shift;
    };
    auto span = [&](const CLocStem& s, int side, TRunEnd& at) {
        return s.GetBeamLevelSpan(BeamEnd(s, line), side, at.x, at.yA, at.yB, level);
    };

    const CLocStem& firstStem = *(*m_stems)[size_t(m_first)];
    TRunEnd f;
    if (span(firstStem, 0, f))
        along(f, -u);
    else if (!span(firstStem, 1, f))
        return TLocSegment{};

    const CLocStem& lastStem = *(*m_stems)[size_t(m_end - 1)];
    TRunEnd l;
    if (span(lastStem, 1, l))
        along(l, u);
    else if (!span(lastStem, 0, l))
        return TLocSegment{};

    TLocSegment segment;
    segment.Set(f.x, f.yA, l.x, l.yA, ((l.yB - l.yA) + (f.yB - f.yA)) / 2);
    if (segment.x0 > segment.x1 || segment.thickness < 0 || !hub->IsBoxInPage(segment.GetBox()))
        return TLocSegment{};
    return segment;
}
