#include "ui/score/ScoreSelection.h"

#include <algorithm>

#include "app/SelectionRect.h"

void CScoreSelection::AddPlacedChunk(CChunkHitRect* record) {
    m_placed.push_back(record);
}

void CScoreSelection::AddObject(CScoreObject* object) {
    m_objects.push_back(object);
}

void CScoreSelection::AddMeasure(CMeasure* measure) {
    m_measures.push_back(measure);
}

void CScoreSelection::Clear() {
    m_placed.clear();
    m_objects.clear();
    m_measures.clear();
}

void CScoreSelection::ClearPlacedChunks() {
    m_placed.clear();
}

void CScoreSelection::ClearObjects() {
    m_objects.clear();
}

bool CScoreSelection::IsEmpty() const {
    return m_placed.empty() && m_objects.empty() && m_measures.empty();
}

bool CScoreSelection::ContainsPlacedChunk(const CChunkHitRect* record) const {
    return std::find(m_placed.begin(), m_placed.end(), record) != m_placed.end();
}

bool CScoreSelection::ContainsMeasure(const CMeasure* measure) const {
    return std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end();
}

CSelectionRect* CScoreSelection::SetRubberBand(CSelectionRect* band) {
    m_band = band;
    if (band == nullptr)
        return nullptr;
    m_left = band->GetStartPoint().deviceX;
    m_top = band->GetStartPoint().deviceY;
    m_right = band->GetEndPoint().deviceX;
    m_bottom = band->GetEndPoint().deviceY;
    return band;
}

void CScoreSelection::SetRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

// SKELETON: the operations and queries below are filled by the selection work.
void CScoreSelection::FilterByTool(const CPaletteManager&) {}

int32_t CScoreSelection::GetCommonVoice() const {
    return -2;
}

int32_t CScoreSelection::WidenToMeasureRectangle(CSystemManager&) {
    return -1;
}

std::unique_ptr<CScoreSelection> CScoreSelection::Difference(const CScoreSelection&) const {
    return std::make_unique<CScoreSelection>();
}

void CScoreSelection::CollectMeasuresOfObjects() {}

CMeasure* CScoreSelection::GetFirstMeasure(int32_t) const {
    return nullptr;
}

int32_t CScoreSelection::GetFirstMeasureNumber() const {
    return 0x7fffffff;
}

int32_t CScoreSelection::GetLastMeasureNumber() const {
    return -1;
}

int32_t CScoreSelection::GetFirstSystemIndex() const {
    return -1;
}

int32_t CScoreSelection::GetLastSystemIndex() const {
    return -1;
}

void CScoreSelection::SelectAll() const {}

void CScoreSelection::HighlightAll(CScoreEditor&, bool) const {}
