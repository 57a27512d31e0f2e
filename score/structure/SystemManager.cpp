#include "score/structure/SystemManager.h"

#include <algorithm>
#include <utility>

#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

CSystemManager::CSystemManager(ObjectIdCounter* idCounter) : m_idCounter(idCounter) {}

CSystemManager::~CSystemManager() {
    // The vectors are emptied before their objects die, so lookups made while destroying see no half-dead
    // object. The staves go first: they drop their links to the measures, which the systems own.
    std::vector<std::unique_ptr<CStaff>> staves = std::move(m_staves);
    staves.clear();
    std::vector<std::unique_ptr<CSystem>> systems = std::move(m_systems);
    systems.clear();
}

void CSystemManager::SetPart(CPart* part, int staffCount, int systemCount) {
    m_part = part;
    if (staffCount > 0 && m_staves.size() < size_t(staffCount))
        m_staves.resize(size_t(staffCount));
    if (systemCount > 0 && m_systems.size() < size_t(systemCount))
        m_systems.resize(size_t(systemCount));
}

CStaff* CSystemManager::SetStaffAt(int i, std::unique_ptr<CStaff> staff) {
    if (i < 0)
        return nullptr;
    if (m_staves.size() <= size_t(i))
        m_staves.resize(size_t(i) + 1);
    std::unique_ptr<CStaff> old = std::exchange(m_staves[size_t(i)], std::move(staff));
    old.reset();
    return m_staves[size_t(i)].get();
}

CSystem* CSystemManager::SetSystemAt(int i, std::unique_ptr<CSystem> system) {
    if (i < 0)
        return nullptr;
    if (m_systems.size() <= size_t(i))
        m_systems.resize(size_t(i) + 1);
    std::unique_ptr<CSystem> old = std::exchange(m_systems[size_t(i)], std::move(system));
    old.reset();
    CSystem* stored = m_systems[size_t(i)].get();
    if (stored)
        stored->SetColumnIndex(i);
    return stored;
}

CStaff* CSystemManager::CreateStaff(int32_t id, int32_t ossiaKind, int index) {
    if (id == 0)
        id = TakeNextObjectId(m_idCounter);
    index = std::max(index, 0);
    if (size_t(index) > m_staves.size())
        index = int(m_staves.size());
    auto created = std::make_unique<CStaff>(id);
    CStaff* staff = created.get();
    m_staves.insert(m_staves.begin() + index, std::move(created));
    staff->Initialize(this, index, GetSystemCount());
    staff->SetOssiaKind(ossiaKind);
    RenumberStaves();
    ReorderSystemMeasures();
    return staff;
}

void CSystemManager::RemoveStaff(CStaff* staff) {
    if (!staff)
        return;
    auto found = std::find_if(m_staves.begin(), m_staves.end(),
                              [staff](const std::unique_ptr<CStaff>& slot) { return slot.get() == staff; });
    if (found == m_staves.end())
        return;
    std::unique_ptr<CStaff> removed = std::move(*found);
    m_staves.erase(found);
    // The staff clears its measures' links to it as it dies; the systems then drop that row.
    removed.reset();
    RenumberStaves();
    ReorderSystemMeasures();
}

void CSystemManager::RenumberStaves() {
    for (size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i])
            m_staves[i]->SetRowIndex(int(i));
    }
}

void CSystemManager::ReorderSystemMeasures() {
    std::vector<CStaff*> staves = GetStaves();
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system)
            system->ReorderMeasures(staves);
    }
}

int CSystemManager::GetRegularStaffCount() const {
    int count = 0;
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff && staff->GetOssiaKind() == 0)
            ++count;
    }
    return count;
}

CSystem* CSystemManager::GetSystem(int i) const {
    if (i < 0 || size_t(i) >= m_systems.size())
        return nullptr;
    return m_systems[size_t(i)].get();
}

CStaff* CSystemManager::GetStaff(int i) const {
    if (i < 0 || size_t(i) >= m_staves.size())
        return nullptr;
    return m_staves[size_t(i)].get();
}

CStaff* CSystemManager::GetRegularStaff(int n) const {
    if (n < 0)
        return nullptr;
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff && staff->GetOssiaKind() == 0 && n-- == 0)
            return staff.get();
    }
    return nullptr;
}

CSystem* CSystemManager::GetFirstSystem() const {
    return m_systems.empty() ? nullptr : m_systems.front().get();
}

CSystem* CSystemManager::GetLastSystem() const {
    return m_systems.empty() ? nullptr : m_systems.back().get();
}

std::vector<CStaff*> CSystemManager::GetStaves() const {
    std::vector<CStaff*> staves;
    staves.reserve(m_staves.size());
    for (const std::unique_ptr<CStaff>& staff : m_staves)
        staves.push_back(staff.get());
    return staves;
}

int CSystemManager::IndexOfSystem(const CSystem* system) const {
    for (size_t i = 0; i < m_systems.size(); ++i) {
        if (system && m_systems[i].get() == system)
            return int(i);
    }
    return NotFound;
}

int CSystemManager::IndexOfStaff(const CStaff* staff) const {
    for (size_t i = 0; i < m_staves.size(); ++i) {
        if (staff && m_staves[i].get() == staff)
            return int(i);
    }
    return NotFound;
}

int CSystemManager::RegularIndexOfStaff(const CStaff* staff) const {
    int regular = 0;
    for (const std::unique_ptr<CStaff>& slot : m_staves) {
        if (!slot)
            continue;
        if (staff && slot.get() == staff)
            return slot->GetOssiaKind() == 0 ? regular : NotFound;
        if (slot->GetOssiaKind() == 0)
            ++regular;
    }
    return NotFound;
}

CSystem* CSystemManager::FindSystemById(int32_t id) const {
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system && system->GetId() == id)
            return system.get();
    }
    return nullptr;
}

CStaff* CSystemManager::FindStaffById(int32_t id) const {
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff && staff->GetId() == id)
            return staff.get();
    }
    return nullptr;
}

CMeasure* CSystemManager::FindMeasureById(int32_t id) const {
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (!system)
            continue;
        if (CMeasure* measure = system->FindMeasureById(id))
            return measure;
    }
    return nullptr;
}
