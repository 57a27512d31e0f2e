#include "score/structure/Staff.h"

#include <algorithm>

#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

CStaff::CStaff(int32_t id) : CScoreObject(MakeTag("staf"), id) {}

CStaff::~CStaff() {
    std::vector<CMeasure*> measures = std::move(m_measures);
    for (CMeasure* measure : measures) {
        if (measure && measure->GetStaff() == this)
            measure->SetStaffLink(nullptr);
    }
}

void CStaff::Initialize(CSystemManager* manager, int row, int systemCount) {
    m_systemManager = manager;
    m_rowIndex = row;
    m_measures.assign(size_t(std::max(systemCount, 0)), nullptr);
}

CPart* CStaff::GetPart() const {
    return m_systemManager ? m_systemManager->GetPart() : nullptr;
}

int CStaff::GetIndex() const {
    return m_systemManager ? m_systemManager->IndexOfStaff(this) : CSystemManager::NotFound;
}

CMeasure* CStaff::GetMeasure(int i) const {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    return m_measures[size_t(i)];
}

int CStaff::IndexOfMeasure(const CMeasure* measure) const {
    if (!measure || m_measures.empty())
        return -1;
    if (const CSystem* system = measure->GetSystem()) {
        int column = system->GetColumnIndex();
        if (column >= 0 && size_t(column) < m_measures.size() && m_measures[size_t(column)] == measure)
            return column;
    }
    auto found = std::find(m_measures.begin(), m_measures.end(), measure);
    return found == m_measures.end() ? -1 : int(found - m_measures.begin());
}

CMeasure* CStaff::FindMeasure(int32_t id) const {
    for (CMeasure* measure : m_measures) {
        if (measure && measure->GetId() == id)
            return measure;
    }
    return nullptr;
}

void CStaff::SetMeasure(int i, CMeasure* measure) {
    if (i < 0)
        return;
    if (m_measures.size() <= size_t(i))
        m_measures.resize(size_t(i) + 1, nullptr);
    m_measures[size_t(i)] = measure;
    if (measure)
        measure->SetStaffLink(this);
}

void CStaff::InsertMeasureAt(int i, CMeasure* measure) {
    if (measure)
        measure->SetStaffLink(this);
    i = std::clamp(i, 0, int(m_measures.size()));
    m_measures.insert(m_measures.begin() + i, measure);
}

CMeasure* CStaff::RemoveMeasureAt(int i, bool keepSlot) {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    CMeasure* measure = m_measures[size_t(i)];
    m_measures[size_t(i)] = nullptr;
    if (!keepSlot)
        m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), nullptr), m_measures.end());
    return measure;
}
