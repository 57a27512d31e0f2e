/*
 * Swaps the score's drum-track settings and drum part in one step. The old pair is read from the
 * live score on construction, so the operation has to be built before the change it records.
 */
#include "score/undo/OpScoreDrumTrack.h"

#include "score/structure/Part.h"
#include "score/structure/Score.h"

COpScoreDrumTrack::COpScoreDrumTrack(CScore* score, const CDrumTrackSettings& settings, const CPart* part)
    : m_target(score), m_newSettings(settings), m_newPartId(part ? part->GetId() : 0) {
    if (score) {
        m_oldSettings = score->GetDrumTrackSettings();
        m_oldPartId = score->GetDrumPart() ? score->GetDrumPart()->GetId() : 0;
    }
}

bool COpScoreDrumTrack::Execute() {
    if (!m_target)
        return false;
    // Id 0 skips the lookup and passes a null part on.
    CPart* part = m_newPartId != 0 ? m_target->FindPartById(m_newPartId) : nullptr;
    if (m_newPartId != 0 && !part)
        return false;
    m_target->SetDrumTrack(&m_newSettings, part);
    return true;
}

std::unique_ptr<COperation> COpScoreDrumTrack::CreateInverse() const {
    // Built without a score, so that the constructor reads nothing live; the stored values are
    // filled in below.
    auto inverse = std::make_unique<COpScoreDrumTrack>(nullptr, m_oldSettings, nullptr);
    inverse->m_target = m_target;
    inverse->m_newPartId = m_oldPartId;
    inverse->m_oldSettings = m_newSettings;
    inverse->m_oldPartId = m_newPartId;
    return inverse;
}
