#include "score/model/KeySignatureChunk.h"

#include <algorithm>
#include <climits>

#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {

int SystemIndexOf(const CMeasure* measure) {
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    return system ? system->GetColumnIndex() : INT_MAX;
}

} // namespace

CKeySignatureChunk::CKeySignatureChunk(int32_t id) : CChunk(MakeTag("kysg"), id) {}

CKeySignatureChunk::~CKeySignatureChunk() {
    if (m_previous && m_previous->m_next == this)
        m_previous->m_next = nullptr;
    if (m_next && m_next->m_previous == this)
        m_next->m_previous = nullptr;
    // Emptied first, so that no measure reaches a dying key signature through the list.
    std::vector<CMeasure*> measures = std::move(m_measures);
    m_measures.clear();
    for (CMeasure* measure : measures) {
        if (measure && measure->GetKeySignature() == this)
            measure->SetKeySignatureLink(nullptr);
    }
}

void CKeySignatureChunk::SetKey(int32_t count, uint8_t kind, uint8_t mode) {
    m_count = std::clamp(count, 0, 7);
    m_kind = kind;
    m_mode = mode != 0 ? 1 : 0;
}

void CKeySignatureChunk::AddMeasure(CMeasure* measure) {
    if (!measure)
        return;
    measure->SetKeySignatureLink(this);
    if (std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end())
        m_measures.push_back(measure);
    Update();
}

void CKeySignatureChunk::AddMeasureRef(CMeasure* measure) {
    if (measure && std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end())
        m_measures.push_back(measure);
}

void CKeySignatureChunk::RemoveMeasure(CMeasure* measure, bool deleteWhenEmpty, RemovedObjectList* removed) {
    if (measure && measure->GetKeySignature() == this)
        measure->SetKeySignatureLink(nullptr);
    m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
    Update();
    if (deleteWhenEmpty && m_measures.empty()) {
        if (removed)
            removed->push_back(this);
        delete this;
    }
}

void CKeySignatureChunk::Update() {
    std::stable_sort(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* a, const CMeasure* b) { return SystemIndexOf(a) < SystemIndexOf(b); });
}

int32_t CKeySignatureChunk::GetNaturalCount() const {
    if (!m_previous)
        return 0;
    if (m_previous->m_kind == m_kind)
        return std::max(m_previous->m_count - m_count, 0);
    return m_previous->m_count;
}

int32_t CKeySignatureChunk::GetWidth(int32_t unit, bool relative) const {
    if (relative && m_previous && m_previous->m_kind == m_kind && m_previous->m_count == m_count)
        return 0;
    int64_t accidentals = int64_t(relative ? GetNaturalCount() : 0) + m_count;
    int64_t width = int64_t(unit) * accidentals + unit / 2;
    return int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}
