/*
 * Keeps two lookups for a running paste: source id to copy, and source measure plus position to
 * the measure that received that position.
 */
#include "score/model/PasteAssociationsMap.h"

#include "score/model/ScoreObject.h"

void CPasteAssociationsMap::Associate(int32_t sourceId, CScoreObject* copy) {
    // A null copy passes this test and is entered as null.
    if (copy && copy->GetTag() == MakeTag("meas"))
        return;
    emplace(sourceId, copy);
}

CScoreObject* CPasteAssociationsMap::FindCopy(int32_t sourceId) const {
    auto found = find(sourceId);
    return found == end() ? nullptr : found->second;
}

void CPasteAssociationsMap::AddPastedMeasure(int32_t sourceMeasureId, int32_t threshold,
                                             CMeasure* destination) {
    // Unlike the copies, a repeated threshold takes the newer destination.
    m_measures[sourceMeasureId][threshold] = destination;
}

CMeasure* CPasteAssociationsMap::FindPastedMeasure(int32_t sourceMeasureId, int32_t position) const {
    auto measure = m_measures.find(sourceMeasureId);
    if (measure == m_measures.end())
        return nullptr;
    const std::map<int32_t, CMeasure*>& thresholds = measure->second;
    // The first threshold beyond the position; the one before it applies. With thresholds 0 and
    // 0x6000, position 0x5FFF finds the first and 0x6000 the second.
    auto above = thresholds.upper_bound(position);
    if (above == thresholds.begin())
        return nullptr;
    return std::prev(above)->second;
}

void CPasteAssociationsMap::Reset() {
    clear();
    m_measures.clear();
}
