/*
 * Gathers the measures of one staff within one system line and derives from them the staff's
 * vertical extent, line spacing and group marks. The first measure added fixes the spacing and the
 * distances above and below; later ones can only widen the extent. Heights and the widths of clefs
 * and key signatures are then worked out from that shared spacing, so measures have to be added
 * before these are asked for.
 */
#include "score/layout/StaffLine.h"

#include <algorithm>

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

// The barline group bit is set even when there is no staff or the staff lacks it.
CStaffLine::CStaffLine(CStaff* staff, CSystemLine* systemLine, CChunkHitRectPool* hitPool,
                       CChunkPlacementPool* handlePool)
    : m_staff(staff), m_systemLine(systemLine),
      m_groupFlags((staff ? staff->GetGroupFlags() : 0u) | CStaff::GroupBarline), m_hitPool(hitPool),
      m_handlePool(handlePool) {
    m_measures.reserve(10);
}

CMeasure* CStaffLine::GetMeasure(int i) const {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    return m_measures[size_t(i)];
}

void CStaffLine::AddMeasure(CMeasure* measure) {
    if (!measure)
        return;
    m_measures.push_back(measure);
    const int32_t lineBase = measure->GetParam(CMeasure::ParamLineBase);
    // Positions count two units per staff space, so five lines from base 0 have their top at 8.
    const int32_t lineTop = lineBase + 2 * measure->GetParam(CMeasure::ParamLineCount) - 2;
    if (m_measures.size() == 1) {
        const int32_t spacing = measure->GetParam(CMeasure::ParamLineSpacing);
        // A spacing of at least 1 keeps heights from collapsing to zero or turning negative.
        m_lineSpacing = spacing > 0 ? spacing : 1;
        m_spaceAbove = measure->GetParam(CMeasure::ParamDistanceAbove);
        m_spaceBelow = measure->GetParam(CMeasure::ParamDistanceBelow);
        m_topLine = lineTop;
        m_bottomLine = lineBase;
    }
    measure->SetCheckSpacing(m_lineSpacing);
    m_topLine = std::max(m_topLine, lineTop);
    m_bottomLine = std::min(m_bottomLine, lineBase);
}

// An extent of 4 or less, meaning three lines or fewer, is replaced by one of 8, as five lines
// have. Measures added later would widen these replaced values, so call it after the last
// AddMeasure.
void CStaffLine::EnsureMinimumExtent() {
    if (m_topLine - m_bottomLine <= 4) {
        m_topLine = 0x8008;
        m_bottomLine = 0x8000;
    }
}

// Bits are only added, so a second call with other neighbours keeps the earlier marks. Neighbours
// are judged by their staff's own flags, without the barline bit the constructor adds.
void CStaffLine::MarkGroupEnds(const CStaff* above, const CStaff* below) {
    // For each group (member bit b, start b << 1, end b << 2): a member starts the group when the staff
    // above is no member, and ends it when the staff below is none.
    for (const uint32_t member : {uint32_t(CStaff::GroupBarline), 0x10u, 0x100u}) {
        if (!(m_groupFlags & member))
            continue;
        if (!above || !(above->GetGroupFlags() & member))
            m_groupFlags |= member << 1;
        if (!below || !(below->GetGroupFlags() & member))
            m_groupFlags |= member << 2;
    }
}

int32_t CStaffLine::GetStaffHeight() const {
    // Halving turns units into spaces: an extent of 8 with spacing 10 gives 40.
    return (m_topLine - m_bottomLine) * m_lineSpacing / 2;
}

int32_t CStaffLine::GetStaffNumber() const {
    if (!m_staff)
        return -1;
    const int index = m_staff->GetIndex();
    return index < 0 || index == CSystemManager::NotFound ? -1 : index;
}

bool CStaffLine::IsOssiaStaff() const {
    return m_staff && m_staff->GetOssiaKind() != 0;
}

bool CStaffLine::IsTablature() const {
    return m_staff && m_staff->IsTablature();
}

int32_t CStaffLine::GetClefWidth() const {
    return m_measures.empty() ? 0 : m_measures.front()->GetStartClefWidth(m_lineSpacing);
}

int32_t CStaffLine::GetKeyWidth(int column) const {
    const CMeasure* measure = GetMeasure(column);
    return measure ? measure->GetKeySignatureWidth(m_lineSpacing, column == 0) : 0;
}

int32_t CStaffLine::GetCourtesyKeyWidth() const {
    if (m_measures.empty())
        return 0;
    const CMeasure* last = m_measures.back();
    const CMeasure* next = last->GetNext();
    // Chunks are compared by address, so a separate chunk counts as a change even if it holds the
    // same key.
    const CKeySignatureChunk* key = next ? next->GetKeySignature() : nullptr;
    // A key change at the next line's start shows at this line's end when its line-end flag is set.
    if (!key || key == last->GetKeySignature() || key->GetMode() != 1)
        return 0;
    return key->GetWidth(m_lineSpacing, true);
}
