#include "score/model/TimeSignatureChunk.h"

#include <algorithm>
#include <climits>

#include "score/structure/System.h"

CTimeSignatureChunk::CTimeSignatureChunk(int32_t id) : CChunk(MakeTag("tmsg"), id) {}

CTimeSignatureChunk::~CTimeSignatureChunk() {
    // The systems leave a time signature through RemoveSystem before it dies; one still listed (a time
    // signature destroyed by its owner's teardown) must not keep a link to it.
    std::vector<CSystem*> systems = std::move(m_systems);
    m_systems.clear();
    for (CSystem* system : systems) {
        if (system && system->m_timeSignature == this)
            system->m_timeSignature = nullptr;
    }
}

void CTimeSignatureChunk::SetMeter(int32_t numerator, int32_t denominator, int32_t displayStyle) {
    m_numerator = numerator;
    m_denominator = denominator;
    m_displayStyle = displayStyle != 0 ? 1 : 0;
}

void CTimeSignatureChunk::GetMeter(int32_t& numerator, int32_t& denominator) const {
    numerator = m_numerator;
    denominator = m_denominator != 0 ? m_denominator : m_numerator;
}

int32_t CTimeSignatureChunk::GetMeasureDuration() const {
    if (m_denominator == 0)
        return kWholeNote;
    int64_t duration = int64_t(m_numerator) * kWholeNote / m_denominator;
    return int32_t(std::clamp<int64_t>(duration, INT32_MIN, INT32_MAX));
}

void CTimeSignatureChunk::AddSystem(CSystem* system, bool sort) {
    if (!system)
        return;
    system->AttachTimeSignature(this);
    if (std::find(m_systems.begin(), m_systems.end(), system) == m_systems.end())
        m_systems.push_back(system);
    if (sort)
        Update();
}

void CTimeSignatureChunk::RemoveSystem(CSystem* system, bool deleteWhenEmpty) {
    if (system && system->m_timeSignature == this)
        system->m_timeSignature = nullptr;
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), system), m_systems.end());
    Update();
    if (deleteWhenEmpty && m_systems.empty())
        delete this;
}

void CTimeSignatureChunk::Update() {
    auto index = [](const CSystem* system) { return system ? system->GetColumnIndex() : INT_MAX; };
    std::stable_sort(m_systems.begin(), m_systems.end(),
                     [&index](const CSystem* a, const CSystem* b) { return index(a) < index(b); });
}
