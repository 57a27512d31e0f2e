#include "score/structure/System.h"

#include <algorithm>
#include <utility>

#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

CSystem::CSystem(int32_t id, int staffCount, CSystemManager* manager, int columnIndex)
    : CScoreObject(MakeTag("syst"), id), m_columnIndex(columnIndex), m_systemManager(manager) {
    m_measures.resize(size_t(std::max(staffCount, 0)));
}

CSystem::~CSystem() {
    // Emptied first so that nothing reaches a measure through this system while the measures die.
    std::vector<std::unique_ptr<CMeasure>> measures = std::move(m_measures);
    measures.clear();
}

CPart* CSystem::GetPart() const {
    return m_systemManager ? m_systemManager->GetPart() : nullptr;
}

CScore* CSystem::GetScore() const {
    CPart* part = GetPart();
    return part ? part->GetScore() : nullptr;
}

int CSystem::GetIndex() const {
    return m_systemManager ? m_systemManager->IndexOfSystem(this) : CSystemManager::NotFound;
}

void CSystem::SetWidthValue(int32_t width) {
    m_storedWidth = std::max(width, int32_t(1));
    m_laidOutWidth = m_storedWidth;
}

CMeasure* CSystem::GetMeasure(int i) const {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    return m_measures[size_t(i)].get();
}

CStaff* CSystem::GetStaffAt(int i) const {
    CMeasure* measure = GetMeasure(i);
    return measure ? measure->GetStaff() : nullptr;
}

void CSystem::SetMeasure(int i, std::unique_ptr<CMeasure> measure) {
    if (i < 0)
        return;
    if (m_measures.size() <= size_t(i))
        m_measures.resize(size_t(i) + 1);
    if (measure)
        measure->m_system = this;
    std::unique_ptr<CMeasure> old = std::exchange(m_measures[size_t(i)], std::move(measure));
    old.reset();
}

std::unique_ptr<CMeasure> CSystem::TakeMeasure(int i) {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    return std::move(m_measures[size_t(i)]);
}

int CSystem::IndexOfMeasure(const CMeasure* measure) const {
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (measure && m_measures[i].get() == measure)
            return int(i);
    }
    return -1;
}

CMeasure* CSystem::FindMeasureById(int32_t id) const {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure && measure->GetId() == id)
            return measure.get();
    }
    return nullptr;
}

void CSystem::Populate(CSystemManager* manager, const std::vector<CStaff*>& staves, int columnIndex,
                       int32_t width) {
    m_systemManager = manager;
    SetWidthValue(width);
    m_columnIndex = columnIndex;
    // Slots left empty by the constructor are replaced by the new measures.
    m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), nullptr), m_measures.end());
    ObjectIdCounter* counter = manager ? manager->GetIdCounter() : nullptr;
    for (CStaff* staff : staves) {
        auto measure = std::make_unique<CMeasure>(TakeNextObjectId(counter));
        measure->LinkToSystem(this, true);
        if (staff)
            staff->InsertMeasureAt(columnIndex, measure.get());
        m_measures.push_back(std::move(measure));
    }
}

void CSystem::ReorderMeasures(const std::vector<CStaff*>& staves) {
    std::vector<std::unique_ptr<CMeasure>> old = std::move(m_measures);
    m_measures.clear();
    m_measures.resize(staves.size());
    for (std::unique_ptr<CMeasure>& measure : old) {
        if (!measure || !measure->GetStaff())
            continue;
        auto row = std::find(staves.begin(), staves.end(), measure->GetStaff());
        if (row == staves.end())
            continue;
        std::unique_ptr<CMeasure>& slot = m_measures[size_t(row - staves.begin())];
        if (!slot)
            slot = std::move(measure);
    }
    // What is left in the old vector belongs to no staff of the grid any more (or doubles another measure of
    // its staff) and dies here, after the new vector is complete.
    old.clear();
}
