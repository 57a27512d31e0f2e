#include "score/structure/Part.h"

#include "score/structure/Score.h"
#include "score/structure/SystemManager.h"

CPart::CPart(int32_t id) : CScoreObject(MakeTag("part"), id) {}

CPart::~CPart() = default;

void CPart::SetScore(CScore* score) {
    m_score = score;
    if (m_systemManager)
        return;
    std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() < 2)
        rows.resize(2);
    m_systemManager = std::make_unique<CSystemManager>(score ? score->GetIdCounter() : nullptr);
    m_systemManager->SetPart(this, int(rows[0].size()), int(rows[1].size()));
}

CSystem* CPart::FindSystemById(int32_t id) const {
    return m_systemManager ? m_systemManager->FindSystemById(id) : nullptr;
}

CStaff* CPart::FindStaffById(int32_t id) const {
    return m_systemManager ? m_systemManager->FindStaffById(id) : nullptr;
}
