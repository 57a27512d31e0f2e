#include "score/structure/Measure.h"

#include <algorithm>
#include <utility>

#include "score/model/MeasureChunk.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpMeasureParam.h"
#include "score/undo/OperationTransaction.h"

CMeasure::CMeasure(int32_t id) : CScoreObject(MakeTag("meas"), id) {}

CMeasure::~CMeasure() {
    // The list is emptied from the front; it is moved out first so that nothing finds a dying chunk in it.
    std::vector<std::unique_ptr<CMeasureChunk>> chunks = std::move(m_chunks);
    for (std::unique_ptr<CMeasureChunk>& chunk : chunks)
        chunk.reset();
    // A plain search of the staff's slots: the system link may already be gone when a measure that was taken
    // out of its system dies.
    if (m_staff) {
        for (int slot = 0; slot < m_staff->GetMeasureCount(); ++slot) {
            if (m_staff->GetMeasure(slot) == this)
                m_staff->RemoveMeasureAt(slot, true);
        }
    }
}

void CMeasure::LinkToSystem(CSystem* system, bool visible) {
    m_system = system;
    m_visible = visible;
}

CPart* CMeasure::GetPart() const {
    return m_system ? m_system->GetPart() : nullptr;
}

CSystemManager* CMeasure::GetSystemManager() const {
    return m_system ? m_system->GetSystemManager() : nullptr;
}

int32_t CMeasure::GetParam(int index) const {
    switch (index) {
    case ParamDistanceAbove:
        return m_distanceAbove;
    case ParamDistanceBelow:
        return m_distanceBelow;
    case ParamLineSpacing:
        return m_lineSpacing;
    case ParamLowerLevel:
        return m_lowerLevel;
    case ParamLineCount:
        return m_lineCount;
    case ParamLineBase:
        return m_lineBase;
    case ParamHiddenLines:
        return int32_t(m_hiddenLineMask);
    default:
        return 0;
    }
}

void CMeasure::SetParamDirect(int index, int32_t value) {
    switch (index) {
    case ParamDistanceAbove:
        m_distanceAbove = value;
        break;
    case ParamDistanceBelow:
        m_distanceBelow = value;
        break;
    case ParamLineSpacing:
        m_lineSpacing = value;
        break;
    case ParamLowerLevel:
        m_lowerLevel = value;
        break;
    case ParamLineCount:
        m_lineCount = value;
        break;
    case ParamLineBase:
        m_lineBase = value;
        break;
    case ParamHiddenLines:
        m_hiddenLineMask = uint32_t(value);
        break;
    default:
        break;
    }
}

bool CMeasure::SetParam(COperationTransaction* transaction, int index, int32_t value) {
    if (transaction && transaction->GetHistory())
        return transaction->Add(std::make_unique<COpMeasureParam>(this, index, value));
    SetParamDirect(index, value);
    return true;
}

CMeasureChunk* CMeasure::GetChunk(int i) const {
    if (i < 0 || size_t(i) >= m_chunks.size())
        return nullptr;
    return m_chunks[size_t(i)].get();
}

bool CMeasure::AddChunk(CMeasureChunk* chunk) {
    if (!chunk)
        return false;
    auto same = [chunk](const std::unique_ptr<CMeasureChunk>& held) { return held.get() == chunk; };
    if (std::find_if(m_chunks.begin(), m_chunks.end(), same) != m_chunks.end())
        return true;
    chunk->m_measure = this;
    m_chunks.emplace_back(chunk);
    SortChunks();
    return true;
}

void CMeasure::SortChunks() {
    std::stable_sort(m_chunks.begin(), m_chunks.end(),
                     [](const std::unique_ptr<CMeasureChunk>& a, const std::unique_ptr<CMeasureChunk>& b) {
                         return a->GetPosition() < b->GetPosition();
                     });
}

CChunk* CMeasure::FindChunkById(int32_t id) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetId() == id)
            return chunk.get();
    }
    return nullptr;
}
