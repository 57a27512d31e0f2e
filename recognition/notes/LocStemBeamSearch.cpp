#include "recognition/notes/LocStemBeamSearch.h"

#include "recognition/notes/LocBeamTrace.h"

CLocStemBeamSearch::CLocStemBeamSearch(const CLocStem& stem, CLocPageHub* hub, const CLocStaveParams& params)
    : m_stem(stem), m_hub(hub), m_params(params) {}

void CLocStemBeamSearch::FindEndBeams(TLocBeamTrace& top, TLocBeamTrace& bottom) {
    top.Init(m_hub);
    bottom.Init(m_hub);
}
